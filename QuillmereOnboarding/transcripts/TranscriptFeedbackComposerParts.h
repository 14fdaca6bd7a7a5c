#pragma once

#include "components/ClickableSurface.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace quillmere {

// The controls the feedback composer's form is made of.
namespace feedbackcomposer {

// A rounded box with a faint fill and a hairline, around a text.
class TextBox : public QWidget
{
public:
    explicit TextBox(qreal fillOpacity, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_fillOpacity;
};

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
    int m_height;
    QFont m_font;
    qreal m_fillOpacity;
    qreal m_strokeOpacity;
    QColor m_textColor;
    QString m_symbol;
};

// One button of the format bar: symbol and title on a faint rounded box.
class FormatButton : public ClickableSurface
{
public:
    FormatButton(const QString &symbol, const QString &title, const QString &tooltip, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QFont m_font;
};

} // namespace feedbackcomposer
} // namespace quillmere
