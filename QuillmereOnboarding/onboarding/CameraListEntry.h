#pragma once

#include <QAbstractButton>

namespace quillmere {

// One entry of the camera list; a name cut at its end is whole in the tooltip
// (components/CutText.h).
class CameraListEntry : public QAbstractButton
{
    Q_OBJECT

public:
    CameraListEntry(const QString &title, bool selected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString shownText() const;

    bool m_selected;
};

} // namespace quillmere
