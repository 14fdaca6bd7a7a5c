/*
 * Declares Capsule, a ClickableSurface whose height is set once and whose width follows its
 * content.
 */
#pragma once

#include "components/ClickableSurface.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace quillmere::feedbackcomposer {

// A capsule holding an optional symbol and a one-line text.
class Capsule : public ClickableSurface
{
public:
    Capsule(int height, qreal fontSize, qreal fillOpacity, qreal strokeOpacity, QColor textColor,
            QWidget *parent = nullptr);
    void setContent(const QString &symbol, const QString &text);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Returned unchanged as the height in sizeHint.
    int m_height;
    QFont m_font;
    qreal m_fillOpacity;
    qreal m_strokeOpacity;
    QColor m_textColor;
    // Empty means no symbol, and then neither sizeHint nor paintEvent leaves room for one.
    QString m_symbol;
};

} // namespace quillmere::feedbackcomposer
