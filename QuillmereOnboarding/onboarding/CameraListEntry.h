#pragma once

#include <QAbstractButton>

namespace quillmere {

// One entry of the camera list.
class CameraListEntry : public QAbstractButton
{
    Q_OBJECT

public:
    CameraListEntry(const QString &title, bool selected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected;
};

} // namespace quillmere
