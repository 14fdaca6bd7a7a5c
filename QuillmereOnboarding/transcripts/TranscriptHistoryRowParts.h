#pragma once

#include "components/ClickableSurface.h"

#include <QFont>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace quillmere {

// The shared 24 by 24 look of the audio, copy and report buttons, and the plainer look of
// the "More options" button.
class TranscriptRowIconButton : public ClickableSurface
{
public:
    enum class Look { action, more };
    static constexpr int kSide = 24;

    TranscriptRowIconButton(Look look, QWidget *parent);

    QString symbol() const { return m_symbol; }
    bool isActive() const { return m_active; }
    void setSymbol(const QString &symbol, bool active);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QString m_symbol;
    bool m_active = false;
};

// "Show more" or "Show less" with its chevron.
class TranscriptRowExpandButton : public ClickableSurface
{
public:
    explicit TranscriptRowExpandButton(QWidget *parent);

    QString label() const;
    void setExpanded(bool expanded);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
};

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
    QVariantAnimation m_fade;
    qreal m_opacity = 0;
};

} // namespace quillmere
