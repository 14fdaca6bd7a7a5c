/*
 * Builds the sidebar panel as a frameless scroll area with no scroll bars, whose content stacks
 * one band per entry of settingsPageTable(). Each band wraps a SettingsSidebarRowView in the row
 * insets and paints a rounded selection fill while its row is selected. A row's click becomes
 * pageClicked with that row's page. setSelectedPage and setShowsLabels push state down to the
 * rows, pairing each row with its page by position in the table. The panel paints its own rounded
 * fill and hairline outline, which shows through because neither the viewport nor the content
 * fills its background.
 */
#include "settings/shell/SettingsSidebarView.h"

#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/SettingsSidebarRowView.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmere {
namespace {

// A row's band: holds the row with its insets and draws the selection background
// behind it when it is selected.
class SidebarRowBackground : public QWidget
{
public:
    SidebarRowBackground(SettingsSidebarRowView *row, QWidget *parent)
        : QWidget(parent)
        , m_row(row)
    {
        // Repaints the band each time the row's toggled signal fires, so the selection background
        // is redrawn after the row's state changes.
        connect(row, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_row->isSelected())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke is centred on the path, so insetting by half its width keeps it inside the
        // band. With 0.75 the shape sits 0.375 in on every side.
        const qreal half = SettingsSidebarView::kOutlineWidth / 2;
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half),
                                                         SettingsSidebarView::kRowCornerRadius);
        painter.fillPath(shape, tokens::whiteWithOpacity(0.10));
        painter.strokePath(shape, QPen(tokens::whiteWithOpacity(0.13), SettingsSidebarView::kOutlineWidth));
    }

private:
    SettingsSidebarRowView *m_row;
};

} // namespace

SettingsSidebarView::SettingsSidebarView(SettingsPage selectedPage, bool showsLabels, int rowLeadingInset,
                                         QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing to scroll by key: Tab goes straight to the rows.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Rows are appended in table order, so m_rows[i] belongs to settingsPageTable().at(i);
    // setSelectedPage depends on that pairing.
    for (const SettingsPageInfo &info : settingsPageTable()) {
        auto *row = new SettingsSidebarRowView(info.symbolName, info.title, info.iconSize, info.page == selectedPage,
                                               showsLabels);
        auto *band = new SidebarRowBackground(row, content);
        auto *bandLayout = new QVBoxLayout(band);
        bandLayout->setContentsMargins(rowLeadingInset, kRowTopInset, kRowTrailingInset, kRowBottomInset);
        bandLayout->addWidget(row);
        // The page is captured by value, so each row's lambda emits its own page rather than the
        // loop's last one.
        connect(row, &QAbstractButton::clicked, this, [this, page = info.page] { emit pageClicked(page); });
        stack->addWidget(band);
        m_rows.append(row);
    }
    // The trailing stretch keeps the rows packed at the top when the panel is taller than they
    // are.
    stack->addStretch(1);
    scroll->setWidget(content);
    // Clear all the way down, so the panel's fill shows behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

void SettingsSidebarView::setSelectedPage(SettingsPage page)
{
    // Exactly one row ends up selected when the page is in the table, and none when it isn't.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setSelected(settingsPageTable().at(i).page == page);
}

void SettingsSidebarView::setShowsLabels(bool shows)
{
    for (SettingsSidebarRowView *row : std::as_const(m_rows))
        row->setShowsLabel(shows);
}

SettingsSidebarRowView *SettingsSidebarView::row(SettingsPage page) const
{
    // Indexes by the page's integer value; QList::value gives nullptr for an index outside the
    // list.
    return m_rows.value(static_cast<int>(page));
}

void SettingsSidebarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Same half-outline inset as the bands, so the panel's outline isn't clipped at the widget's
    // edge.
    const qreal half = kOutlineWidth / 2;
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kCornerRadius);
    painter.fillPath(shape, tokens::subtleFill());
    painter.strokePath(shape, QPen(tokens::hairlineFaint(), kOutlineWidth));
}

} // namespace quillmere
