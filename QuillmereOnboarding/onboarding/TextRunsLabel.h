#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QWidget>

namespace quillmere {

// One line of text made of runs in their own fonts and colours ("Next: " bold, the rest
// dimmer). When the line is wider than the label it shrinks down to a minimum scale,
// then cuts the last run with an ellipsis, and is then whole in the tooltip
// (components/CutText.h). Shown verbatim, never as markup.
class TextRunsLabel : public QWidget
{
    Q_OBJECT

public:
    struct Run {
        QString text;
        QFont font;
        QColor color;
    };

    explicit TextRunsLabel(QWidget *parent = nullptr);

    void setRuns(const QList<Run> &runs);
    // The runs' texts joined.
    QString text() const;
    void setMinimumScale(qreal scale);
    // The scale the runs are drawn at, at the current width.
    qreal fittedScale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showWholeText();
    qreal naturalWidth(qreal scale) const;

    QList<Run> m_runs;
    qreal m_minimumScale = 1;
};

} // namespace quillmere
