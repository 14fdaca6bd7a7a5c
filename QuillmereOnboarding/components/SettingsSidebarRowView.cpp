/*
 * A checkable row for the settings sidebar: a fixed-width frame holding the icon, a spacer, and a
 * label. applyLook() sets the icon colour, label font and colour, label visibility and spacer
 * width from the checked state and m_showsLabel. It runs at construction, on every toggled signal,
 * and when setShowsLabel changes the mode. A click never changes the checked state, since
 * nextCheckState does nothing; the owner calls setSelected. Painting draws only a focus ring.
 */
#include "components/SettingsSidebarRowView.h"

#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/SettingsIconView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace quillmere {

namespace {

constexpr qreal kUnselectedIconOpacity = 0.9;
constexpr qreal kLabelPoints = 12.5;

} // namespace

SettingsSidebarRowView::SettingsSidebarRowView(const QString &symbolName, const QString &label, qreal iconSize,
                                               bool isSelected, bool showsLabel, QWidget *parent)
    : ClickableSurface(parent)
    , m_showsLabel(showsLabel)
{
    setCheckable(true);
    setChecked(isSelected);
    setAccessibleName(label); // not setText: "&" is part of the label
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);

    // Icons of both sizes start at the same x: a fixed 18 pt frame, leading-aligned.
    auto *iconFrame = new QWidget(this);
    iconFrame->setFixedWidth(kIconFrameWidth);
    // The frame and the label let mouse events through, so a press anywhere on the row reaches the
    // button itself.
    iconFrame->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *frameLayout = new QHBoxLayout(iconFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new SettingsIconView(symbolName, tokens::textPrimary(), iconSize, SettingsIconStyle::glyph, iconFrame);
    frameLayout->addWidget(m_icon, 0, Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(iconFrame);

    line->addSpacing(kLabelSpacing);
    m_label = new FittedLabel(label, this);
    m_label->setMinimumScale(kLabelMinimumScale);
    // With an Ignored horizontal policy the label's width hint does not hold the row open, so a
    // narrow sidebar can squeeze it.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(m_label, 1);

    applyLook();
    // The look follows the checked state however it is set.
    connect(this, &QAbstractButton::toggled, this, &SettingsSidebarRowView::applyLook);
}

void SettingsSidebarRowView::setSelected(bool selected)
{
    setChecked(selected);
}

void SettingsSidebarRowView::setShowsLabel(bool shows)
{
    if (m_showsLabel == shows)
        return;
    m_showsLabel = shows;
    applyLook();
}

QColor SettingsSidebarRowView::iconColor() const
{
    return isSelected() ? tokens::textPrimary() : tokens::withOpacity(tokens::textSecondary(), kUnselectedIconOpacity);
}

QColor SettingsSidebarRowView::labelColor() const
{
    return isSelected() ? tokens::textPrimary() : tokens::textSecondary();
}

QFont SettingsSidebarRowView::labelFont() const
{
    return isSelected() ? tokens::systemFont(kLabelPoints, QFont::DemiBold) : tokens::labelMediumFont();
}

void SettingsSidebarRowView::applyLook()
{
    m_icon->setColor(iconColor());
    m_label->setTextFont(labelFont());
    m_label->setColor(labelColor());
    m_label->setVisible(m_showsLabel);
    // Compact entries put no spacing after the icon.
    auto *line = static_cast<QHBoxLayout *>(layout());
    // Item 1 of the line is the spacing added after the icon frame (item 0). Changing a spacer's
    // size does not relayout by itself, hence the invalidate().
    if (QLayoutItem *spacer = line->itemAt(1); spacer && spacer->spacerItem()) {
        spacer->spacerItem()->changeSize(m_showsLabel ? kLabelSpacing : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        line->invalidate();
    }
    update();
}

QSize SettingsSidebarRowView::sizeHint() const
{
    int width = kIconFrameWidth;
    // Collapsed, the hint is just the 18 pt icon frame; expanded, it adds 11 pt and the label's
    // own width, so a 60 pt label gives 89.
    if (m_showsLabel)
        width += kLabelSpacing + m_label->sizeHint().width();
    return QSize(width, kHeight);
}

QSize SettingsSidebarRowView::minimumSizeHint() const
{
    return QSize(kIconFrameWidth, kHeight);
}

bool SettingsSidebarRowView::hitButton(const QPoint &pos) const
{
    // The whole rect counts as a hit, so presses on the see-through parts around the icon and
    // label still click.
    return rect().contains(pos);
}

void SettingsSidebarRowView::nextCheckState()
{
    // A click asks for the page; the sidebar decides what is selected.
}

void SettingsSidebarRowView::paintEvent(QPaintEvent *)
{
    // Without a visible focus ring nothing is drawn, leaving the background to the sidebar.
    if (!focusring::isVisible(this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(focusRingPen());
    painter.setBrush(Qt::NoBrush);
    // The one-point inset keeps the ring's stroke off the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
}

} // namespace quillmere
