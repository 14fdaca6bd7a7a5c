/*
 * Builds the card of two switches for what goes with the report. The context switch starts on. The
 * audio switch starts from includeAudio and is enabled only when clipAvailable. A local helper
 * lays out each row as title and detail beside its switch. Flipping either switch emits
 * optionsChanged, and the getters read the switches' checked state when called.
 */
#include "transcripts/FeedbackOptionsCard.h"

#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/SettingsSwitch.h"
#include "components/TokenLabel.h"
#include "transcripts/FeedbackComposerMetrics.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace quillmere {

FeedbackOptionsCard::FeedbackOptionsCard(bool includeAudio, bool clipAvailable, QWidget *parent)
    : SettingsCardSurface(parent)
{
    setFixedWidth(feedbackcomposer::kColumnWidth);
    auto *options = new QWidget;
    auto *optionsLayout = new QVBoxLayout(options);
    optionsLayout->setContentsMargins(14, 12, 14, 12);
    optionsLayout->setSpacing(10);
    // Returns the row layout together with its detail label. The caller adds the row, and keeps
    // the label only when it needs it, as the audio row does.
    const auto optionRow = [&](const QString &title, const QString &detail, const QColor &detailColor,
                               SettingsSwitch *toggle) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary()));
        QLabel *detailLabel = makeTokenLabel(detail, tokens::rowDetailFont(), detailColor);
        texts->addWidget(detailLabel);
        row->addLayout(texts, 1);
        // The switch is pinned to the top of the row, so it stays level with the title when the
        // two texts are taller than the switch.
        row->addWidget(toggle, 0, Qt::AlignTop);
        return std::pair{row, detailLabel};
    };
    m_includeContext = new SettingsSwitch(QStringLiteral("Include app and window context"), true);
    m_includeContext->setObjectName(QStringLiteral("includeContext"));
    optionsLayout->addLayout(
        optionRow(QStringLiteral("Include app and window context"),
                  QStringLiteral("Adds the app name, window title, and capture time to the report bundle."),
                  tokens::textSecondary(), m_includeContext)
            .first);
    optionsLayout->addWidget(new Divider(options));
    m_includeAudio = new SettingsSwitch(QStringLiteral("Include audio clip"), includeAudio);
    m_includeAudio->setObjectName(QStringLiteral("includeAudio"));
    // Disabling a switch keeps its checked state. With clipAvailable false and includeAudio true,
    // includesAudio still returns true.
    m_includeAudio->setEnabled(clipAvailable);
    // With no clip, the detail explains why in the tertiary colour instead of the secondary one.
    const auto [audioRow, audioDetail] =
        optionRow(QStringLiteral("Include audio clip"),
                  clipAvailable ? QStringLiteral("Attaches the matching local WAV clip to the feedback.")
                                : QStringLiteral("No saved clip is available for this transcript."),
                  clipAvailable ? tokens::textSecondary() : tokens::textTertiary(), m_includeAudio);
    audioDetail->setObjectName(QStringLiteral("audioDetail"));
    optionsLayout->addLayout(audioRow);
    // Both switches feed the one signal, so a listener re-reads both getters rather than learning
    // which switch moved.
    for (SettingsSwitch *toggle : {m_includeContext, m_includeAudio})
        connect(toggle, &QAbstractButton::toggled, this, &FeedbackOptionsCard::optionsChanged);
    // The margins live on the inner options widget; the card's own layout adds none.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(options);
}

bool FeedbackOptionsCard::includesContext() const
{
    return m_includeContext->isChecked();
}

bool FeedbackOptionsCard::includesAudio() const
{
    return m_includeAudio->isChecked();
}

} // namespace quillmere
