#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>

namespace quillmere {

// A text the user can select and copy, cut at a number of lines with an ellipsis on the
// last. The text is shaped once per text and broken into lines once per width, never at a
// repaint, and a cut text lays out only its beginning, so a megabyte-long text stays
// cheap to draw. Shaped texts and their heights at each width are kept for the process:
// a page built afresh shows the same texts, and its rows are measured and drawn from
// what is kept.
class SelectableCutText : public QWidget
{
public:
    SelectableCutText(const QFont &font, const QColor &color, qreal lineSpacing, int maximumLines,
                      QWidget *parent = nullptr);

    void setText(const QString &text);
    // 0: no limit.
    void setMaximumLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Shaped;

    void invalidate();
    void selectAll();
    void copySelection();
    qsizetype cursorAt(QPointF point) const;
    // The kept text broken at `width`, as paint and the pointer use it.
    void ensureLayout(int width) const;
    Shaped &shaped() const;

    QFont m_font;
    QColor m_color;
    qreal m_lineSpacing;
    QString m_text;
    int m_maximumLines;
    mutable std::shared_ptr<Shaped> m_shaped;
    mutable QString m_display;
    mutable int m_layoutWidth = -1;
    mutable bool m_cut = false;
    mutable bool m_selectAllWhole = false;
    qsizetype m_anchor = 0;
    qsizetype m_selectionStart = 0;
    qsizetype m_selectionEnd = 0;
};

} // namespace quillmere
