#pragma once

#include <QPointer>
#include <QWidget>

namespace quillmere {

// The surface every settings card sits on: a rounded rectangle (8 pt, continuous
// corners) filled with divider at 0.38, outlined with a faint hairline drawn over its
// children, and clipping everything inside it, child widgets included, to its curve.
// It adds no padding; give it a layout with the card's own margins.
class SettingsCardSurface : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsCardSurface(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    QPointer<QWidget> m_stroke;
    QSize m_maskSize;
};

// Puts `content` on a card surface with no margins and returns the surface.
SettingsCardSurface *settingsCardSurface(QWidget *content, QWidget *parent = nullptr);

} // namespace quillmere
