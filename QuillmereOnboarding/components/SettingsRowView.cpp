#include "components/SettingsRowView.h"

#include "components/DesignTokens.h"
#include "components/SettingsIconView.h"
#include "components/SettingsSwitch.h"
#include "components/TokenLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

namespace {

constexpr int kIconSize = 16;
constexpr int kIconTrailingPadding = 10;
constexpr int kTextSpacing = 2;
constexpr int kMinimumSpacer = 8;
constexpr int kLineMinimumHeight = 48;
constexpr int kVerticalPadding = 4;

} // namespace

SettingsRowView::SettingsRowView(const QString &icon, const QString &label, const std::optional<QString> &description,
                                 const QColor &iconColor, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_trailing(trailing)
    , m_description(description)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(tokens::kCardRowInset, kVerticalPadding, tokens::kCardRowInset, kVerticalPadding);
    line->setSpacing(0);

    m_icon = new SettingsIconView(icon, iconColor, kIconSize, SettingsIconStyle::glyph, this);
    line->addWidget(m_icon, 0, Qt::AlignVCenter);
    line->addSpacing(kIconTrailingPadding);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(kTextSpacing);
    texts->addStretch(1);
    m_label = makeTokenLabel(label, tokens::rowLabelFont(), tokens::textPrimary(), this);
    texts->addWidget(m_label);
    if (description) {
        m_descriptionLabel = makeTokenLabel(*description, tokens::rowDetailFont(), tokens::textTertiary(), this);
        m_descriptionLabel->setWordWrap(true);
        texts->addWidget(m_descriptionLabel);
    }
    texts->addStretch(1);
    // The texts take the width the trailing control leaves, so a description wraps
    // only when it has to; the stretches centre them; the spacer keeps at least 8 pt
    // before the control.
    line->addLayout(texts, 1);
    line->addSpacing(kMinimumSpacer);
    if (m_trailing) {
        m_trailing->setParent(this);
        line->addWidget(m_trailing, 0, Qt::AlignVCenter);
        // A switch shows no title of its own: the row's says what it switches.
        QList<SettingsSwitch *> switches = m_trailing->findChildren<SettingsSwitch *>();
        if (auto *own = qobject_cast<SettingsSwitch *>(m_trailing))
            switches.append(own);
        for (SettingsSwitch *toggle : switches) {
            if (toggle->label().isEmpty())
                toggle->setLabel(label);
        }
    }
    setMinimumHeight(kLineMinimumHeight + 2 * kVerticalPadding);
    setAccessibleName(label);
}

QString SettingsRowView::label() const
{
    return m_label->text();
}

} // namespace quillmere
