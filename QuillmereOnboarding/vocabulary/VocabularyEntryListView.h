#pragma once

#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyListLayout.h"

#include <QHash>
#include <QWidget>

#include <memory>

namespace quillmere {

// The vocabulary page's list card, drawn on the card surface: one row per published entry, in the published
// order. Rows are painted, not built as widgets, and only those in the exposed area
// are drawn, so ten thousand entries cost a height per row and nothing more; only a
// detail line too long to surely fit in one line is measured.
class VocabularyEntryListView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtonSide = 26;

    explicit VocabularyEntryListView(QWidget *parent = nullptr);

    void setEntries(const QList<VocabularyEntry> &entries);
    // Takes the list as its owner keeps it measured: nothing is measured again here.
    void setLayout(std::shared_ptr<const VocabularyListLayout> layout);
    const QList<VocabularyEntry> &entries() const { return m_layout->entries(); }

    QRect rowRect(qsizetype row) const;
    QRect editButtonRect(qsizetype row) const;
    QRect removeButtonRect(qsizetype row) const;
    // "Edit vocabulary" or "Remove vocabulary" over a row's buttons, else empty.
    QString toolTipAt(const QPoint &pos) const;
    // The row at a height, or -1.
    qsizetype rowAt(int y) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    // A row's edit or remove button was clicked.
    void editRequested(const VocabularyEntry &entry);
    void removeRequested(const VocabularyEntry &entry);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int detailLineCount(qsizetype row, int width) const;
    const VocabularyListLayout::RowMetrics &rowMetrics() const;
    const QList<int> &offsetsFor(int width) const;
    void layoutRows(int width);
    int detailWidth(int width) const;

    std::shared_ptr<const VocabularyListLayout> m_layout = std::make_shared<const VocabularyListLayout>();
    QList<int> m_offsets; // top of each row, then the total height, at m_laidOutWidth
    int m_laidOutWidth = -1;
};

} // namespace quillmere
