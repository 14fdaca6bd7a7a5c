#pragma once

#include <QAbstractButton>

namespace quillmere {

// The face of the camera picker: the symbol, the camera's name and, when there is a
// list to open, a chevron. A name cut at its end is whole in the tooltip
// (components/CutText.h).
class CameraRowView : public QAbstractButton
{
    Q_OBJECT

public:
    CameraRowView(qreal minimumHeight, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    void setShowsChevron(bool shows);
    bool showsChevron() const { return m_chevron; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal textRoom() const;
    QString shownText() const;
    void showWholeText();

    qreal m_minimumHeight;
    bool m_chevron = false;
};

} // namespace quillmere
