/*
 * Builds the models settings page as four stacked sections: one card per catalogued model, the
 * acceleration row, the keep-models-ready row and the writing-cleanup card. Each control's signal
 * goes to a free function that writes the choice through the config manager, so the page keeps no
 * values of its own. The manager's config, runtime-state and cleanup-status signals all lead to
 * refresh, which redraws every control from the manager's current state.
 */
#include "settings/models/ModelsPageView.h"

#include "components/SectionHeaderView.h"
#include "runtime_files/ConfigManager.h"
#include "settings/models/ModelCardView.h"
#include "settings/models/ModelsPageRules.h"
#include "settings/models/WritingCleanupCard.h"

#include <QVBoxLayout>

namespace quillmere {

ModelsPageView::ModelsPageView(const AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_manager(context.configManager)
{
    // Zero margins and spacing, so the only gaps are the explicit ones: 4 under each header and 18
    // between sections.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    // The cards sit straight on the page: their selected shadow spreads past their edges.
    page->addWidget(new SectionHeaderView(QStringLiteral("Transcription Model")));
    page->addSpacing(4);
    auto *cards = new QVBoxLayout;
    cards->setSpacing(10);
    // One card per catalogue entry, in catalogue order; m_cards keeps the same order.
    for (const ModelOption &option : modelCatalogue()) {
        auto *card = new ModelCardView(option);
        // The option is captured by value, so each lambda keeps its own entry after the loop;
        // refresh runs at once after the write, so the cards show the new choice without waiting
        // for a manager signal.
        connect(card, &ModelCardView::clicked, this, [this, option] {
            selectModel(*m_manager, option);
            refresh();
        });
        cards->addWidget(card);
        m_cards << card;
    }
    page->addLayout(cards);
    page->addSpacing(18);

    page->addWidget(new SectionHeaderView(QStringLiteral("Transcription Acceleration")));
    page->addSpacing(4);
    // The row's raw backend value goes to selectBackendPolicy unchanged.
    m_acceleration = new AccelerationRow;
    connect(m_acceleration, &AccelerationRow::backendSelected, this,
            [this](const QString &value) { selectBackendPolicy(*m_manager, value); });
    page->addWidget(m_acceleration);
    page->addSpacing(18);

    page->addWidget(new SectionHeaderView(QStringLiteral("On-Demand Performance")));
    page->addSpacing(4);
    m_keepReady = new KeepModelsReadyRow;
    // Automatic retention and a manual timeout in seconds are two separate signals, each with its
    // own writer.
    connect(m_keepReady, &KeepModelsReadyRow::automaticRetentionRequested, this,
            [this] { selectAutomaticRetention(*m_manager); });
    connect(m_keepReady, &KeepModelsReadyRow::idleTimeoutSelected, this,
            [this](qint64 seconds) { selectManualIdleTimeout(*m_manager, seconds); });
    page->addWidget(m_keepReady);
    page->addSpacing(18);

    page->addWidget(
        new SectionHeaderView(QStringLiteral("Post-transcription Cleanup"), QStringLiteral("Experimental")));
    page->addSpacing(4);
    m_cleanupCard = new WritingCleanupCard;
    // Only the edited signal is wired; the card's cleanupEnabledChanged is not used by this page.
    connect(m_cleanupCard, &WritingCleanupCard::cleanupEnabledEdited, this,
            [this](bool enabled) { setWritingCleanupEnabled(*m_manager, enabled); });
    connect(m_cleanupCard, &WritingCleanupCard::useAutomaticRequested, this,
            [this] { useAutomaticWritingCleanup(*m_manager); });
    page->addWidget(m_cleanupCard);
    page->addStretch(1);

    // Any of the three manager changes redraws the whole page.
    connect(m_manager, &ConfigManager::configChanged, this, &ModelsPageView::refresh);
    connect(m_manager, &ConfigManager::whisperRuntimeStateChanged, this, &ModelsPageView::refresh);
    connect(m_manager, &ConfigManager::writingCleanupStatusChanged, this, &ModelsPageView::refresh);
    // Needed for the first draw, since no manager signal has fired yet.
    refresh();
}

void ModelsPageView::refresh()
{
    const QuillmereAppConfig &config = m_manager->config();
    // Computed once and shared by every card; the acceleration row takes only its
    // isBestModelSelected flag.
    const ModelRuntimeSyncStatus sync = modelRuntimeSyncStatus(config, m_manager->whisperRuntimeState());
    for (ModelCardView *card : std::as_const(m_cards))
        card->setState(modelCardState(card->option(), config, sync));
    m_acceleration->setConfig(config, sync.isBestModelSelected);
    m_keepReady->setConfig(config);

    WritingCleanupCardInputs inputs;
    inputs.cleanupEnabled = config.writing_cleanup_enabled;
    inputs.status = m_manager->writingCleanupStatus();
    inputs.isRuntimeLive = m_manager->whisperRuntimeState().isRuntimeLive;
    // True only for the exact value "on-demand"; any other mic_mode, empty included, gives false.
    inputs.isOnDemand = config.mic_mode == QLatin1String("on-demand");
    inputs.policy = config.writing_cleanup_policy;
    m_cleanupCard->setInputs(inputs);
}

} // namespace quillmere
