#pragma once

#include <QFont>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace quillmere {

// "Copied", over the copy button; fades in and out. It lives on the row's parent so that
// it can show above the row.
class TranscriptCopiedBadge : public QWidget
{
public:
    explicit TranscriptCopiedBadge(QWidget *parent);

    static QString text() { return QStringLiteral("Copied"); }
    static QFont font();

    void fade(bool in);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A child, so that whoever holds the badge can see the fade run.
    QVariantAnimation m_fade{this};
    qreal m_opacity = 0;
};

} // namespace quillmere
