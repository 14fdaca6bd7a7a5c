#pragma once

#include <QToolButton>

namespace quillmere {

// The face of a compact menu: a caption-sized text on a faint rounded pill, with an
// up-and-down chevron when it opens a menu. A text too long for the pill is cut at its end
// and is then whole in the tooltip (components/CutText.h).
class MenuPillButton : public QToolButton
{
    Q_OBJECT

public:
    MenuPillButton(const QString &text, bool showsChevron, int width, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF textArea() const;
    QString shownText() const;
    void showWholeText();

    bool m_showsChevron;
    int m_width;
};

} // namespace quillmere
