#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextLayout>
#include <QWidget>

namespace quillmere {

// Text that wraps to at most a number of lines, the last one cut at the tail with an
// ellipsis, with optional runs in another font or colour (one text made of runs). It
// takes the height its lines need at its width, with the given line spacing. A cut text
// carries the whole one in its tooltip and accessible name.
class ClampedTextLabel : public QWidget
{
    Q_OBJECT

public:
    ClampedTextLabel(const QFont &font, const QColor &color, int maximumLines, qreal lineSpacing = 1.0,
                     QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // `runs` give other formats to parts of `text`.
    void setText(const QString &text, const QList<QTextLayout::FormatRange> &runs = {});

    // The lines drawn at `width`, the last one cut when the text is longer.
    QStringList lines(qreal width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Line {
        qsizetype start;
        qsizetype length;
        bool cut;
    };
    QList<Line> layoutLines(qreal width) const;
    qreal lineHeight() const;
    void showWholeTextWhenCut();

    QFont m_font;
    QColor m_color;
    int m_maximumLines;
    qreal m_lineSpacing;
    QString m_text;
    QList<QTextLayout::FormatRange> m_runs;
};

} // namespace quillmere
