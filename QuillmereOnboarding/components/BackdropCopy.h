#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include <optional>

class QPainter;
class QRect;
class QRegion;
class QWidget;

namespace quillmere {

// Lets a widget that repaints small parts of itself often, over ancestors that stay as
// they are, paint opaquely over copies of what they paint beneath it: Qt then repaints
// the widget alone, not every ancestor under each changed part. The owner stands in for
// its ancestors only where a copy is exact: at a whole device pixel ratio and with no
// graphics effect on the way up; elsewhere it is painted over its ancestors as usual.
// No pixels are kept here: the owner keeps what it makes over a copy.
class BackdropCopy
{
public:
    explicit BackdropCopy(QWidget *owner);

    // Before an update of the owner, outside its paint: makes the owner opaque when a copy
    // can stand in for its ancestors, transparent otherwise.
    void prepare();
    // First in the owner's paintEvent: when the owner is opaque, paints a copy of what
    // lies beneath `region`, which Qt has left out.
    void paintBeneath(QPainter &painter, const QRegion &region);
    // What the ancestors paint beneath `area` (the owner's coordinates), at the owner's
    // device pixel ratio, in the format the window is painted in.
    QImage copy(const QRect &area);
    // The owner painted over its ancestors again (a hidden preview).
    void release();
    // The ancestors' look changed (palette, style): what was made over a copy is stale.
    void invalidate() { m_key.reset(); }

    // Whether the owner paints opaquely, in the place `prepare` found it.
    bool standsIn() const;
    // Changes whenever the owner stands in another place, size, scale or look: what was
    // made over an earlier copy may differ.
    int generation() const { return m_generation; }

private:
    struct Key {
        QPoint originInWindow;
        QSize size;
        qreal devicePixelRatio = 1;
        bool activeWindow = false;
        bool operator==(const Key &) const = default;
    };
    Key currentKey() const;
    bool canStandIn() const;

    QWidget *m_owner;
    std::optional<Key> m_key;
    int m_generation = 0;
};

} // namespace quillmere
