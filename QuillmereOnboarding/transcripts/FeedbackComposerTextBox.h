#pragma once

#include <QMargins>
#include <QPlainTextEdit>
#include <QWidget>

namespace quillmere::feedbackcomposer {

inline constexpr qreal kTextBoxRadius = 10;

// A rounded box with a faint fill and a hairline, around a text.
class TextBox : public QWidget
{
public:
    explicit TextBox(qreal fillOpacity, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_fillOpacity;
};

// Plain text that fills its text box, the text `inset` from the box's edges, so the
// keyboard focus ring runs along the box's rounded edge. The sheet's texts are prose:
// Tab and Shift+Tab move the focus on, never type a tab.
class BoxedPlainText : public QPlainTextEdit
{
public:
    BoxedPlainText(const QMargins &inset, QWidget *box);
};

// Lays a text control over the whole of its box (its own margins keep the text in from
// the edges): the focus ring is drawn along the box's edge, and Tab moves the focus on.
void fillBox(QPlainTextEdit *control, QWidget *box);

} // namespace quillmere::feedbackcomposer
