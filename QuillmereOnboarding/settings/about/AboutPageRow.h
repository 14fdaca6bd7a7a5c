#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace quillmere {

class SettingsSwitch;

// The row form the "Help & Updates" page's cards share, and the plain button its links
// are made of.
namespace aboutpage {

// Between a row's icon and its text.
inline constexpr int kIconGap = 9;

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

// The common row form: icon, title over detail, a flexible space, the trailing control.
QHBoxLayout *fillRow(QWidget *row, const QString &symbol, const QString &title, QLabel **detailOut,
                     const QString &detail);
// A row that is a button, with an outward arrow at its end; the caller connects `clicked`.
PlainButton *linkRow(const QString &symbol, const QString &title, const QString &detail);
// A row ending in a switch.
QWidget *switchRow(const QString &symbol, const QString &title, const QString &detail, SettingsSwitch **switchOut,
                   QLabel **detailOut);

} // namespace aboutpage
} // namespace quillmere
