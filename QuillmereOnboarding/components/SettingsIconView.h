#pragma once

#include <QColor>
#include <QWidget>

namespace quillmere {

enum class SettingsIconStyle {
    glyph, // the symbol alone
    tile,  // the symbol on a faint rounded tile
};

// A square system symbol of side `size`, in `color`, in one of two looks. Decoration:
// assistive technology passes over it, and whatever holds it carries the name.
class SettingsIconView : public QWidget
{
    Q_OBJECT

public:
    SettingsIconView(const QString &systemName, const QColor &color, qreal size, SettingsIconStyle style,
                     QWidget *parent = nullptr);

    QString systemName() const { return m_systemName; }
    void setSystemName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal iconSize() const { return m_size; }
    SettingsIconStyle style() const { return m_style; }

    // The size the symbol is set at: 0.74 of the side for a glyph, 0.56 for a tile.
    qreal symbolPointSize() const;
    QFont::Weight symbolWeight() const;
    // The tile's corner radius (0.24 of the side); 0 for a glyph.
    qreal tileCornerRadius() const;

    QSize sizeHint() const override;

    // Paints the icon of the given look into `frame` (a size x size square).
    static void paint(QPainter &painter, const QRectF &frame, const QString &systemName, const QColor &color,
                      qreal size, SettingsIconStyle style);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_systemName;
    QColor m_color;
    qreal m_size;
    SettingsIconStyle m_style;
};

} // namespace quillmere
