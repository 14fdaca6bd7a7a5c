#include "transcripts/TranscriptsPageView.h"

#include "components/Banner.h"
#include "components/DesignTokens.h"
#include "components/OutlinedButton.h"
#include "components/SettingsCardSurface.h"
#include "components/TokenLabel.h"
#include "components/ViewAppearance.h"
#include "transcripts/TranscriptAudioPlayer.h"
#include "transcripts/TranscriptDayListView.h"
#include "transcripts/TranscriptDaySection.h"
#include "transcripts/TranscriptFeedbackComposerView.h"
#include "transcripts/TranscriptFeedbackExport.h"
#include "transcripts/TranscriptFeedbackReport.h"
#include "transcripts/TranscriptHistoryManager.h"
#include "transcripts/TranscriptHistoryRowView.h"
#include "vocabulary/VocabularyManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmere {
namespace {

const QString kDeletedMessage = QStringLiteral("Removed the transcript and its saved audio clip.");
const QString kClipLeftBehindMessage =
    QStringLiteral("Removed the transcript, but Quillmere couldn\u2019t delete its saved audio clip.");
const QString kDeleteFailedMessage = QStringLiteral("Quillmere couldn\u2019t remove that transcript.");
const QString kOpenedReportsMessage = QStringLiteral("Opened your saved local feedback copies.");
const QString kOpenReportsFailedMessage = QStringLiteral("Quillmere couldn\u2019t open the report folder.");
const QString kClipUnavailableMessage = QStringLiteral("No saved clip is available for this transcript.");
const QString kPlaybackUnavailableMessage =
    QStringLiteral("Quillmere can\u2019t play saved audio clips on this computer.");

constexpr int kBannerTextMaxWidth = 560;

} // namespace

TranscriptsPageView::TranscriptsPageView(TranscriptHistoryManager *historyManager,
                                         MadeOnFirstUse<VocabularyManager> vocabularyManager, QWidget *parent)
    : QWidget(parent)
    , m_historyManager(historyManager)
    , m_audioPlayer(new TranscriptAudioPlayer(this))
    , m_vocabularyManager(std::move(vocabularyManager))
{
    // Its parts are stacked from the top and draw themselves: a page grown or shrunk
    // with its list draws nothing again.
    setAttribute(Qt::WA_StaticContents);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The banner, then 10 points before what follows.
    m_banner = new Banner(QStringLiteral("checkmark.circle.fill"), tokens::textPrimary(), kBannerTextMaxWidth, this);
    m_banner->setMaximumLines(2);
    m_banner->setOuterMargins(QMargins(0, 0, 0, 10));
    layout->addWidget(m_banner);

    // The empty state.
    {
        auto *content = new QWidget;
        auto *stack = new QVBoxLayout(content);
        stack->setContentsMargins(16, 16, 16, 16);
        stack->setSpacing(8);
        stack->addWidget(makeTokenLabel(QStringLiteral("No transcripts yet"), tokens::systemFont(15, QFont::DemiBold),
                                        tokens::textPrimary(), content));
        auto *detail = makeTokenLabel(
            QStringLiteral("Recent committed transcripts appear here with copy, report, and playback actions."),
            tokens::rowDetailFont(), tokens::textSecondary(), content);
        detail->setWordWrap(true);
        stack->addWidget(detail);
        m_openReportsSpacer = new QWidget(content);
        m_openReportsSpacer->setFixedHeight(4);
        stack->addWidget(m_openReportsSpacer);
        m_openReportsButton = new OutlinedButton(QStringLiteral("Open reports folder"), content);
        stack->addWidget(m_openReportsButton, 0, Qt::AlignLeft);
        m_emptyState = settingsCardSurface(content, this);
    }
    layout->addWidget(m_emptyState);

    m_dayList = new TranscriptDayListView(this);
    m_dayList->makeRow = [this](const TranscriptHistoryEntry &entry, QWidget *rowParent) {
        return makeRow(entry, rowParent);
    };
    layout->addWidget(m_dayList);
    layout->addStretch();

    connect(m_historyManager, &TranscriptHistoryManager::entriesChanged, this, &TranscriptsPageView::showEntries);
    connect(m_audioPlayer, &TranscriptAudioPlayer::playingEntryIDChanged, this, &TranscriptsPageView::showPlaying);
    connect(m_audioPlayer, &TranscriptAudioPlayer::playbackFailed, this, &TranscriptsPageView::showPlaybackFailure);
    connect(m_audioPlayer, &TranscriptAudioPlayer::playbackUnavailable, this,
            [this] { setBannerMessage(kPlaybackUnavailableMessage, true); });
    connect(m_openReportsButton, &QAbstractButton::clicked, this, &TranscriptsPageView::openReportsFolder);

    showBanner();
    showEntries();
    connect(new ViewAppearance(this), &ViewAppearance::appeared, this, [this] { updateReportsButton(); });
}

TranscriptsPageView::~TranscriptsPageView()
{
    // The sheet goes first, without calling back into a page being torn down; its report
    // carries on alone if an upload is under way.
    if (m_composer) {
        disconnect(m_composer, nullptr, this, nullptr);
        delete m_composer;
    }
    // Rows' actions reach into the page; they go before the models they show.
    delete m_dayList;
    m_dayList = nullptr;
}

TranscriptHistoryRowView *TranscriptsPageView::rowFor(const QString &entryID) const
{
    return m_dayList->rowFor(entryID);
}

TranscriptFeedbackComposerView *TranscriptsPageView::composer() const
{
    return m_composer.data();
}

void TranscriptsPageView::setBannerMessage(const QString &message, bool failure)
{
    m_bannerMessage = message;
    m_bannerIsFailure = failure;
    showBanner();
}

void TranscriptsPageView::setSelectedEntry(std::optional<TranscriptHistoryEntry> entry)
{
    if (m_composer) {
        // Closing the sheet comes back here with nothing selected.
        TranscriptFeedbackComposerView *open = m_composer;
        m_composer = nullptr;
        disconnect(open, nullptr, this, nullptr);
        open->reject();
    }
    m_selectedEntry = std::move(entry);
    if (m_selectedEntry) {
        m_composer =
            TranscriptFeedbackComposerView::present(*m_selectedEntry, m_audioPlayer, m_vocabularyManager, this);
        // The report may finish after its sheet is gone; its message still reaches the page.
        connect(m_composer->report(), &TranscriptFeedbackReport::completed, this,
                &TranscriptsPageView::setBannerMessage);
        connect(m_composer, &QDialog::finished, this, [this] {
            m_composer = nullptr;
            m_selectedEntry.reset();
        });
    }
}

void TranscriptsPageView::copyEntry(const TranscriptHistoryEntry &entry)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(entryDisplayText(entry));
}

void TranscriptsPageView::createReport(const TranscriptHistoryEntry &entry)
{
    setSelectedEntry(entry);
}

void TranscriptsPageView::togglePlayback(const TranscriptHistoryEntry &entry)
{
    m_audioPlayer->togglePlayback(entry);
}

void TranscriptsPageView::deleteEntry(const TranscriptHistoryEntry &entry)
{
    if (m_audioPlayer->isPlaying(entry.id))
        m_audioPlayer->stopPlayback();
    // The rewrite runs on the manager's worker; the banner follows when it is done.
    // The manager outlives the page: a page gone by then shows nothing.
    m_historyManager->deleteHistoryEntry(
        entry, [page = QPointer<TranscriptsPageView>(this)](const TranscriptDeletionResult &result) {
            if (!page)
                return;
            if (!result.deleted)
                page->setBannerMessage(kDeleteFailedMessage, true);
            else if (result.clipLeftBehind)
                page->setBannerMessage(kClipLeftBehindMessage, true);
            else
                page->setBannerMessage(kDeletedMessage);
        });
}

void TranscriptsPageView::openReportsFolder()
{
    if (openFeedbackExportsFolder())
        setBannerMessage(kOpenedReportsMessage);
    else
        setBannerMessage(kOpenReportsFailedMessage, true);
    updateReportsButton();
}

void TranscriptsPageView::showEntries()
{
    // Until the first read arrives the page shows neither the list nor its empty state.
    const bool loaded = m_historyManager->isLoaded();
    const bool empty = m_historyManager->entries().isEmpty();
    m_emptyState->setVisible(loaded && empty);
    if (loaded && !empty && !m_dayList->isVisibleTo(this)) {
        // A list that comes on screen takes in its entries now and makes and draws its
        // first rows at the next turn of the event loop: with ten thousand entries, each
        // of the two is a stretch of its own, and input is taken in between.
        m_dayList->setIndex(m_historyManager->dayIndex());
        QTimer::singleShot(0, m_dayList, [this] {
            m_dayList->setVisible(m_historyManager->isLoaded() && !m_historyManager->entries().isEmpty());
        });
    } else {
        m_dayList->setVisible(loaded && !empty);
        m_dayList->setIndex(m_historyManager->dayIndex());
    }
    updateReportsButton();
}

void TranscriptsPageView::updateReportsButton()
{
    // Listed each time the empty state shows, never created here.
    const bool shows =
        m_historyManager->isLoaded() && m_historyManager->entries().isEmpty() && hasVisibleFeedbackExports();
    m_openReportsButton->setVisible(shows);
    m_openReportsSpacer->setVisible(shows);
}

void TranscriptsPageView::showPlaying()
{
    for (TranscriptHistoryRowView *row : m_dayList->rows())
        row->setPlaying(m_audioPlayer->isPlaying(row->entry().id));
}

void TranscriptsPageView::showPlaybackFailure(const QString &entryID)
{
    setBannerMessage(kClipUnavailableMessage, true);
    // A clip gone since the row checked it takes the row's play button with it.
    if (TranscriptHistoryRowView *row = m_dayList->rowFor(entryID))
        row->recheckClip();
}

void TranscriptsPageView::showBanner()
{
    if (m_bannerIsFailure)
        m_banner->setSymbol(QStringLiteral("exclamationmark.circle.fill"), tokens::systemOrange());
    else
        m_banner->setSymbol(QStringLiteral("checkmark.circle.fill"), tokens::textPrimary());
    m_banner->setVisible(m_bannerMessage.has_value());
    m_banner->setText(m_bannerMessage.value_or(QString()));
}

TranscriptHistoryRowView *TranscriptsPageView::makeRow(const TranscriptHistoryEntry &entry, QWidget *parent)
{
    auto *row = new TranscriptHistoryRowView(entry, m_audioPlayer->isPlaying(entry.id), parent);
    connect(row, &TranscriptHistoryRowView::copyRequested, this, &TranscriptsPageView::copyEntry);
    connect(row, &TranscriptHistoryRowView::reportRequested, this, &TranscriptsPageView::createReport);
    connect(row, &TranscriptHistoryRowView::playbackToggleRequested, this, &TranscriptsPageView::togglePlayback);
    connect(row, &TranscriptHistoryRowView::deleteRequested, this, &TranscriptsPageView::deleteEntry);
    return row;
}

} // namespace quillmere
