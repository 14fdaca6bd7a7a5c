#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>

#include <optional>

class QPainter;
class QRegion;
class QWidget;

namespace quillmere {

// Lets a widget that repaints small parts of itself often, over ancestors that stay as
// they are, paint opaquely over a copy of what they paint beneath it: Qt then repaints
// the widget alone, not every ancestor under each changed part. The copy is taken only
// where it stands in exactly: at a whole device pixel ratio and with no graphics effect
// on the way up; elsewhere the widget is painted over its ancestors as usual.
class BackdropCopy
{
public:
    explicit BackdropCopy(QWidget *owner);

    // Before an update of the owner, outside its paint: takes the copy again when the
    // owner's place in its window, size, scale or look changed since, and makes the owner
    // opaque when the copy may stand in for its ancestors, transparent otherwise.
    void prepare();
    // First in the owner's paintEvent: paints the copy under `region` when the owner is
    // opaque, taken again first if the owner moved since `prepare` or the pixels were
    // dropped. False while a copy is being taken, when the owner must paint nothing.
    bool paintBeneath(QPainter &painter, const QRegion &region);
    // The owner painted over its ancestors again, without a copy (a hidden preview).
    void release();
    // The ancestors' look changed (palette, style): the next `prepare` copies again.
    void invalidate() { m_key.reset(); }

    // Whether the owner paints opaquely, a copy standing in for where it stands now.
    bool standsIn() const;
    // Changes whenever the copy stands for another place, size, scale or look: what was
    // painted over an earlier one may differ.
    int generation() const { return m_generation; }
    // The copy, in the owner's coordinates at its device pixel ratio, taken again if its
    // pixels were dropped; null when it cannot stand in.
    const QImage &image();
    // Frees the copy's pixels; what was made over them stays good (`generation`).
    void dropPixels() { m_image = QImage(); }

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
    void capture(const Key &key);

    QWidget *m_owner;
    QImage m_image;
    std::optional<Key> m_key;
    bool m_capturing = false;
    int m_generation = 0;
};

} // namespace quillmere
