/*
 * Builds the Get Started card: a row of three step columns, then a divider and a Shortcuts row
 * ending in an Edit shortcuts button. Each column holds a green-ringed number badge beside a
 * one-line title, over a two-line subtitle, with a faint chevron between neighbouring columns. The
 * step labels start empty; setSteps fills them in order from the list the page computes. The
 * button's click is relayed as editShortcutsRequested. StepBadge and EditShortcutsButton paint
 * themselves with the design tokens instead of using a widget style.
 */
#include "settings/home/GetStartedCard.h"

#include "components/ButtonStyles.h"
#include "components/ContinuousRoundedRect.h"
#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/FittedLabel.h"
#include "components/FocusRing.h"
#include "components/SettingsIconView.h"
#include "components/TokenLabel.h"
#include "platform/SystemSymbols.h"
#include "settings/home/HomeCardText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

namespace {

// A number in a green ring.
class StepBadge : public QWidget
{
public:
    explicit StepBadge(const QString &number)
        : m_number(number)
    {
        setFixedSize(17, 17);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 0.4 inset keeps the 0.8-wide pen, half of which falls outside the path, within the
        // 17 by 17 widget.
        const QRectF circle = QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4);
        painter.setBrush(tokens::withOpacity(tokens::successGreen(), 0.11));
        painter.setPen(QPen(tokens::withOpacity(tokens::successGreen(), 0.28), 0.8));
        painter.drawEllipse(circle);
        painter.setFont(tokens::monospacedFont(10, QFont::DemiBold));
        painter.setPen(tokens::successGreen());
        painter.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QString m_number;
};

// "Edit shortcuts ›" on a faint rounded label.
class EditShortcutsButton : public QPushButton
{
public:
    EditShortcutsButton()
        : QPushButton(QStringLiteral("Edit shortcuts"))
    {
        setCursor(Qt::PointingHandCursor);
        // The font it is drawn in: Qt's size hint then measures the text in a font the
        // page has loaded already, not in the desktop's default family (a font file and
        // its shaping tables more in memory, for a hint a fixed size never uses).
        setFont(tokens::captionStrongFont());
        setFixedHeight(25);
        const QFontMetrics metrics(tokens::captionStrongFont());
        // 9 left padding, the text, 5 gap, 10 for the chevron, and 9 right padding; a text 80
        // pixels wide gives 113.
        setFixedWidth(9 + metrics.horizontalAdvance(text()) + 5 + 10 + 9);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = continuousRoundedRect(QRectF(rect()).adjusted(0.4, 0.4, -0.4, -0.4), 5);
        painter.fillPath(path, tokens::whiteWithOpacity(isDown() ? 0.12 : 0.07));
        painter.setPen(QPen(tokens::whiteWithOpacity(0.14), 0.8));
        painter.drawPath(path);
        if (focusring::isVisible(this))
            buttonstyles::focusRing(painter, QRectF(rect()), 5);
        painter.setFont(tokens::captionStrongFont());
        painter.setPen(tokens::textPrimary());
        const QRectF content = QRectF(rect()).adjusted(9, 0, -9, 0);
        // The text is left-aligned and the chevron right-aligned in the same padded area, so the
        // fixed width alone sets the gap between them.
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
        const qreal side = platform::SystemSymbols::glyphSide(9);
        platform::SystemSymbols::paint(painter,
                                       QRectF(content.right() - side, content.center().y() - side / 2, side, side),
                                       QStringLiteral("chevron.right"), 9, QFont::DemiBold, tokens::textPrimary());
    }
};

} // namespace

using homepage::fittedText;

// The three steps, then the row that leads to the shortcuts page.
GetStartedCard::GetStartedCard(QWidget *parent)
    : SettingsCardSurface(parent)
{
    auto *started = new QWidget;
    auto *startedStack = new QVBoxLayout(started);
    startedStack->setContentsMargins(0, 0, 0, 0);
    startedStack->setSpacing(0);
    auto *steps = new QHBoxLayout;
    steps->setContentsMargins(14, 14, 14, 14);
    steps->setSpacing(8);
    // Exactly three columns are built; setSteps can fill no more than these.
    for (int i = 0; i < 3; ++i) {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        auto *titleLine = new QHBoxLayout;
        titleLine->setSpacing(7);
        auto *badge = new StepBadge(QString::number(i + 1));
        titleLine->addWidget(badge, 0, Qt::AlignVCenter);
        // One line: a long send phrase shrinks the title, then cuts it.
        FittedLabel *title = fittedText(tokens::systemFont(12, QFont::DemiBold), tokens::textPrimary(), 0.82);
        titleLine->addWidget(title, 1, Qt::AlignVCenter);
        column->addLayout(titleLine);
        column->addSpacing(5);
        FittedLabel *subtitle =
            fittedText(tokens::rowDetailFont(), tokens::withOpacity(tokens::textSecondary(), 0.9), 1.0, 2);
        column->addWidget(subtitle);
        // The stretch keeps title and subtitle at the top when a neighbouring column is taller.
        column->addStretch(1);
        // Equal stretch shares the width evenly among the three columns; the chevrons take none.
        steps->addLayout(column, 1);
        // Index 0 is the title and 1 the subtitle, the order setSteps and stepLabels rely on.
        m_steps.append(std::array<FittedLabel *, 2>{title, subtitle});
        m_badges.append(badge);
        // Chevrons go only between columns, after the first and second but not after the third.
        if (i < 2) {
            auto *chevron =
                new SettingsIconView(QStringLiteral("chevron.right"), tokens::withOpacity(tokens::textTertiary(), 0.55),
                                     10, SettingsIconStyle::glyph);
            // Fixed at 22 high and top-aligned, so the chevron sits beside the title line rather
            // than at the column's middle.
            chevron->setFixedSize(10, 22);
            steps->addWidget(chevron, 0, Qt::AlignTop);
        }
    }
    startedStack->addLayout(steps);
    startedStack->addWidget(new Divider);
    auto *shortcutsRow = new QHBoxLayout;
    shortcutsRow->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowVerticalInset, tokens::kCardRowInset,
                                     tokens::kCardRowVerticalInset);
    shortcutsRow->setSpacing(0);
    shortcutsRow->addWidget(
        new SettingsIconView(QStringLiteral("keyboard"), tokens::textSecondary(), 16, SettingsIconStyle::glyph));
    shortcutsRow->addSpacing(10);
    auto *shortcutTexts = new QVBoxLayout;
    shortcutTexts->setSpacing(2);
    shortcutTexts->addWidget(
        makeTokenLabel(QStringLiteral("Shortcuts"), tokens::rowLabelFont(), tokens::textPrimary()));
    FittedLabel *shortcutsHint =
        fittedText(tokens::rowDetailFont(), tokens::withOpacity(tokens::textSecondary(), 0.9), 1.0);
    shortcutsHint->setText(QStringLiteral("Change hold-to-talk, tap-to-start, and window controls."));
    shortcutTexts->addWidget(shortcutsHint);
    shortcutsRow->addLayout(shortcutTexts, 1);
    m_editShortcuts = new EditShortcutsButton;
    // The card only relays the click; where it leads is up to the listener.
    connect(m_editShortcuts, &QAbstractButton::clicked, this, &GetStartedCard::editShortcutsRequested);
    shortcutsRow->addWidget(m_editShortcuts, 0, Qt::AlignVCenter);
    startedStack->addLayout(shortcutsRow);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(started);
}

void GetStartedCard::setSteps(const QList<GettingStartedStep> &steps)
{
    // Stops at the shorter list: extra steps are ignored, and with fewer steps the remaining
    // labels keep their previous text.
    for (qsizetype i = 0; i < steps.size() && i < m_steps.size(); ++i) {
        m_steps[i][0]->setText(steps[i].title);
        m_steps[i][1]->setText(steps[i].subtitle);
    }
}

} // namespace quillmere
