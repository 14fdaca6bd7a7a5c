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

    // Sized for at most a short name: a longer one is elided where it is drawn, and is
    // then whole in its tooltip (components/CutText.h).
    static constexpr int kHintTextWidth = 220;
    static constexpr int kHintCharacters = 64;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The device name is cut where it is drawn.
    bool isTextCut() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showWholeText();
    QRectF textArea() const;
    QString shownText() const;

    QString m_symbol;
};

} // namespace quillmere
