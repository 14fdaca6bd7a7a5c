#pragma once

#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyListLayout.h"

#include <QFontMetrics>
#include <QHash>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillmere {

// The vocabulary page's list card, drawn on the card surface: one row per published entry, in the published
// order. Rows are painted, not built as widgets, and only those in the exposed area
// are drawn, so ten thousand entries cost a height per row and nothing more; only a
// detail line too long to surely fit in one line is measured.
//
// The list is one Tab stop. With the focus, the arrows (Home, End, Page Up, Page Down
// too) move the current row, which is shown, ringed after a Tab, and kept in view;
// Return or Space edits it and Delete or Backspace removes it, as its buttons do. The
// current row follows its entry when a new list is published and, once its entry is
// gone, moves to the row that took its place (the one before when it was the last).
// Assistive technology reads each row as a list item with its word and its two actions.
class VocabularyEntryListView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtonSide = 26;

    explicit VocabularyEntryListView(QWidget *parent = nullptr);

    void setEntries(const QList<VocabularyEntry> &entries);
    // Takes the list as its owner keeps it measured: nothing is measured again here.
    void setRowLayout(std::shared_ptr<const VocabularyListLayout> layout);
    const QList<VocabularyEntry> &entries() const { return m_layout->entries(); }

    QRect rowRect(qsizetype row) const;
    QRect editButtonRect(qsizetype row) const;
    QRect removeButtonRect(qsizetype row) const;
    // "Edit vocabulary" or "Remove vocabulary" over a row's buttons; elsewhere on a row the
    // texts it shows cut (its word, its detail line), whole, one a line; else empty.
    QString toolTipAt(const QPoint &pos) const;
    // The row at a height, or -1.
    qsizetype rowAt(int y) const;

    // The row the keyboard acts on, or -1 before the list first had the focus.
    qsizetype currentRow() const { return m_currentRow; }
    // Makes `row` current and scrolls it into view.
    void setCurrentRow(qsizetype row);

    // Asks the row's edit or removal, as its buttons do.
    void requestEdit(qsizetype row);
    void requestRemoval(qsizetype row);
    // True while a click on a row's button is being answered.
    bool isHandlingClick() const { return m_handlingClick; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The current row's place: the scroll areas bring it, not the whole list, into view.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    // A row's edit or remove button was clicked.
    void editRequested(const VocabularyEntry &entry);
    void removeRequested(const VocabularyEntry &entry);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ShownWord {
        QString whole; // as far as any label is shown
        QString shown; // cut at its end when the row has no room for all of it
    };
    ShownWord shownWord(qsizetype row, const QFontMetrics &wordMetrics, const QFontMetrics &badgeMetrics) const;
    int detailLineCount(qsizetype row, int width) const;
    // A token font as the painter sets it: completed by the list's own font, at its DPI.
    QFont shownFont(const QFont &token) const;
    const VocabularyListLayout::RowMetrics &rowMetrics() const;
    const QList<int> &offsetsFor(int width) const;
    void layoutRows(int width);
    int detailWidth(int width) const;
    QRect currentRingRect() const;
    void showCurrentRow();
    qsizetype rowAfterPage(int direction) const;
    qsizetype firstShownRow() const;

    std::shared_ptr<const VocabularyListLayout> m_layout = std::make_shared<const VocabularyListLayout>();
    // Measured in the list's fonts, again after a font change.
    mutable std::optional<VocabularyListLayout::RowMetrics> m_rowMetrics;
    QList<int> m_offsets; // top of each row, then the total height, at m_laidOutWidth
    int m_laidOutWidth = -1;
    qsizetype m_currentRow = -1;
    QString m_currentId; // the current row's entry
    bool m_handlingClick = false;
};

} // namespace quillmere
