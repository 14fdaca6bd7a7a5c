#pragma once

#include <QWidget>

#include <functional>

class QPropertyAnimation;

namespace quillmere {

// What a disclosure row shows and hides. Its content keeps its full height and is
// revealed from the top as the holder grows (ease-in-out, 0.16 s), so nothing inside is
// squeezed while it moves. The content is built when it first opens: most of the page
// stays closed.
class ShortcutDisclosureContent : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal reveal READ reveal WRITE setReveal)

public:
    static constexpr int kAnimationMs = 160;

    explicit ShortcutDisclosureContent(std::function<QWidget *()> build, QWidget *parent = nullptr);

    // Builds the content now if it is not built yet.
    void ensureContent();
    // Without an animation when the page is not on screen.
    void setOpen(bool open);
    // How much of the content shows, from 0 (closed) to 1 (open).
    qreal reveal() const { return m_reveal; }
    void setReveal(qreal reveal);
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int contentHeight(int width) const;
    void placeContent();

    std::function<QWidget *()> m_build;
    QWidget *m_content = nullptr;
    bool m_open = false;
    qreal m_reveal = 0;
    QPropertyAnimation *m_animation;
};

} // namespace quillmere
