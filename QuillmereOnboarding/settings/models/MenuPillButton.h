#pragma once

#include <QToolButton>

namespace quillmere {

// The face of a compact menu: a caption-sized text on a faint rounded pill, with an
// up-and-down chevron when it opens a menu.
class MenuPillButton : public QToolButton
{
    Q_OBJECT

public:
    MenuPillButton(const QString &text, bool showsChevron, int width, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showsChevron;
    int m_width;
};

} // namespace quillmere
