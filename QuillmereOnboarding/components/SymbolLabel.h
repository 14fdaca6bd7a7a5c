#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace quillmere {

// One system symbol as a fixed square the size of its glyph at `points`, drawn in the
// symbol's weight and colour. Decoration only: clicks reach what lies under it, and
// assistive technology passes over it.
class SymbolLabel : public QWidget
{
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, qreal points, QFont::Weight weight, const QColor &color,
                QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_points;
    QFont::Weight m_weight;
    QColor m_color;
};

} // namespace quillmere
