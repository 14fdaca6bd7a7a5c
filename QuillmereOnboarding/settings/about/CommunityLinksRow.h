#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

namespace quillmere {

namespace aboutpage {

// The community link's icon: the bundled image when it loads, else its drawn fallback.
class CommunityIcon : public QWidget
{
public:
    CommunityIcon(const QString &imageName, qreal imageSide, std::function<void(QPainter &, const QRectF &)> fallback,
                  QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_imageSide;
    std::function<void(QPainter &, const QRectF &)> m_fallback;
    QImage m_image;
};

} // namespace aboutpage

// The community links at the foot of the page, centred: each its icon on a tile over its
// title. The page opens the address a link asks for.
class CommunityLinksRow : public QWidget
{
    Q_OBJECT

public:
    explicit CommunityLinksRow(QWidget *parent = nullptr);

signals:
    void linkRequested(const QString &address);
};

} // namespace quillmere
