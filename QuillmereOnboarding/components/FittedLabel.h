#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace quillmere {

// Text with every digit in a cell as wide as the font's widest digit.
namespace tabular {
qreal advance(const QFontMetricsF &metrics, const QString &text);
// Draws one line in `rect` with the painter's font, aligned as `alignment` says.
void drawLine(QPainter &painter, const QRectF &rect, Qt::Alignment alignment, const QString &text);
} // namespace tabular

// A plain-text label that keeps to a number of lines: when the text does not fit the
// width it first tightens its letter spacing (when allowed), then shrinks down to a
// minimum scale of its font, and only then cuts the last line with an ellipsis. The
// text is shown verbatim, never as markup; a cut text carries the whole one in its tooltip
// (and, as any text, in its accessible name).
class FittedLabel : public QWidget
{
    Q_OBJECT

public:
    explicit FittedLabel(const QString &text = QString(), QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    void setTextFont(const QFont &font);
    QFont textFont() const { return m_font; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setMinimumScale(qreal scale);
    qreal minimumScale() const { return m_minimumScale; }
    void setAllowsTightening(bool allows);
    void setMaximumLines(int lines);
    void setAlignment(Qt::Alignment alignment);
    // Digits drawn in cells of equal width (the widest digit's advance), so figures line
    // up from row to row; Qt has no switch for a font's tabular figures.
    void setTabularDigits(bool tabular);
    bool tabularDigits() const { return m_tabularDigits; }

    // What the label draws at its current width: the font after fitting and the lines.
    QFont fittedFont() const;
    QStringList displayedLines() const;
    // Font size after fitting as a share of the requested size (1 when it fits).
    qreal fittedScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Fit {
        QFont font;
        QStringList lines;
        qreal scale = 1;
        qreal lineHeight = 0;
        // One line of digits in equal cells that fits as it is.
        bool tabularLine = false;
        bool cut = false;
    };
    const Fit &fit(qreal width) const;
    void invalidate();
    void showWholeTextWhenCut();

    QString m_text;
    QFont m_font;
    QColor m_color;
    qreal m_minimumScale = 1;
    bool m_tightening = false;
    int m_maximumLines = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool m_tabularDigits = false;
    // Layouts ask for the height at several widths before the label paints at one of
    // them: the fits of the latest few widths are kept, newest last, until a setter
    // changes what is fitted.
    static constexpr int kCachedWidths = 4;
    mutable QList<std::pair<qreal, Fit>> m_fits;
    mutable QSize m_naturalSize; // invalid until measured
};

} // namespace quillmere
