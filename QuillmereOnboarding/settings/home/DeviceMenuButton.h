#pragma once

#include <QString>
#include <QToolButton>

namespace quillmere {

// The face of a device menu: a symbol, the current device and a chevron.
class DeviceMenuButton : public QToolButton
{
    Q_OBJECT

public:
    DeviceMenuButton(const QString &symbol, QWidget *parent = nullptr);

    // Sized for at most a short name: a longer one is elided where it is drawn.
    static constexpr int kHintTextWidth = 220;
    static constexpr int kHintCharacters = 64;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

} // namespace quillmere
