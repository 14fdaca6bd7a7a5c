#pragma once

#include "transcripts/TranscriptDayIndex.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QStringView>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace quillmere {

class TranscriptHistoryRowView;

// The transcripts page's days: each day's title over a card of its rows, divided by
// hairlines. Rows are made only when they come into view (with a margin) and kept by
// entry id across reloads, so a row keeps its own state when the runtime appends; a row
// far out of view in its initial state is let go and made again when it returns. Rows
// not made yet take an estimated height. The margin below the visible area is made after
// the visible rows are painted, a few rows at a time, so that no stretch of the GUI
// thread runs long.
class TranscriptDayListView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSectionSpacing = 16;
    static constexpr int kTitleSpacing = 6;
    static constexpr int kDividerInset = 12;
    // How far past the visible area rows are made ahead.
    static constexpr int kRealizeMargin = 240;
    // How long one turn of the event loop may spend making rows ahead.
    static constexpr std::chrono::milliseconds kMarginBudget{3};

    explicit TranscriptDayListView(QWidget *parent = nullptr);
    ~TranscriptDayListView() override;

    // Makes a row for an entry, wired by the page.
    std::function<TranscriptHistoryRowView *(const TranscriptHistoryEntry &entry, QWidget *parent)> makeRow;

    void setSections(QList<TranscriptDaySection> sections);
    // Takes the days as their owner keeps them indexed: nothing is indexed again here.
    void setIndex(std::shared_ptr<const TranscriptDayIndex> index);
    const QList<TranscriptDaySection> &sections() const { return m_index->sections(); }

    // The row made for an entry, or null while it is out of view.
    TranscriptHistoryRowView *rowFor(const QString &entryID) const;
    QList<TranscriptHistoryRowView *> rows() const;
    // Where the row of an entry sits (made or not), in this widget.
    QRect rowGeometry(const QString &entryID) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Makes the rows of the visible area now; those of the margin below follow.
    void realizeVisibleRows();
    // Rows of the margin below the visible area are still to be made.
    bool hasPendingRows() const { return m_marginAfterPaint || m_marginTimer.isActive(); }
    // Tests make the margin's rows one by one.
    void setMarginBudgetForTesting(std::chrono::milliseconds budget) { m_marginBudget = budget; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Where an item of the index sits here.
    struct Place {
        int y = 0;
        int height = 0;
    };
    struct SectionGeometry {
        int titleY = 0;
        int cardTop = 0;
        int cardBottom = 0;
    };

    void relayout();
    const QList<int> &estimates(int width) const;
    QRect visibleArea() const;
    // Makes the missing rows whose items reach into `area`, top first, until `deadline`
    // (if any) has passed; at least one. Says whether a row's height differs from its
    // estimate, and whether rows are still missing there.
    struct Made {
        bool any = false;
        bool heightsChanged = false;
        bool missing = false;
    };
    Made makeRows(const QRect &area, const QElapsedTimer *clock);
    bool hasMissingRows(const QRect &area) const;
    void makeMarginRows();
    void watchAncestors();
    int titleHeight() const;

    std::shared_ptr<const TranscriptDayIndex> m_index = std::make_shared<const TranscriptDayIndex>();
    QList<Place> m_places;
    QList<SectionGeometry> m_sectionGeometry;
    QHash<QString, TranscriptHistoryRowView *> m_rows;
    int m_totalHeight = 0;
    int m_layoutWidth = -1;
    bool m_relayingOut = false;
    bool m_fullUpdate = true;
    // The margin waits for the paint that shows the rows just made, then comes in turns.
    bool m_marginAfterPaint = false;
    QTimer m_marginTimer;
    std::chrono::milliseconds m_marginBudget = kMarginBudget;
    QList<QPointer<QWidget>> m_watched;
};

} // namespace quillmere
