#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;

namespace quillmere {

class SettingsSwitch;

// The controls the "Help & Updates" page is made of.
namespace aboutpage {

QFont captionSemibold();

// A plain button whose label is whatever widgets it holds; it draws no chrome and dims
// while pressed.
class PlainButton : public QAbstractButton
{
public:
    explicit PlainButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The update button's label: text on a small rounded rectangle, highlighted while an
// update is in hand or under way.
class UpdateActionButton : public QAbstractButton
{
public:
    explicit UpdateActionButton(QWidget *parent);
    void setActivity(bool activity);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_activity = false;
};

// A small rounded chip behind a text label.
class ChipLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The community link's icon: the bundled image when it loads, else its drawn fallback.
class CommunityIcon : public QWidget
{
public:
    CommunityIcon(const QString &imageName, qreal imageSide, std::function<void(QPainter &, const QRectF &)> fallback,
                  QWidget *parent);
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_imageSide;
    std::function<void(QPainter &, const QRectF &)> m_fallback;
    QImage m_image;
};

// The common row form: icon, title over detail, a flexible space, the trailing control.
QHBoxLayout *fillRow(QWidget *row, const QString &symbol, const QString &title, QLabel **detailOut,
                     const QString &detail);
// A row that is a button, with an outward arrow at its end; the caller connects `clicked`.
PlainButton *linkRow(const QString &symbol, const QString &title, const QString &detail);
// A row ending in a switch.
QWidget *switchRow(const QString &symbol, const QString &title, const QString &detail, SettingsSwitch **switchOut,
                   QLabel **detailOut);
// A community link: its icon on a tile over its title; the caller connects `clicked`.
PlainButton *communityLinkButton(const QString &title, CommunityIcon *icon);

} // namespace aboutpage
} // namespace quillmere
