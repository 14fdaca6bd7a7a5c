/*
 * Lays out four figure columns, each a value above a caption, with a thin divider between
 * neighbours. setFigures fills the values in order, and figures reads them back.
 */
#include "settings/home/UsageCard.h"

#include "components/DesignTokens.h"
#include "components/Divider.h"
#include "components/TokenLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quillmere {

UsageCard::UsageCard(QWidget *parent)
    : SettingsCardSurface(parent)
{
    auto *usage = new QWidget;
    auto *usageLine = new QHBoxLayout(usage);
    usageLine->setContentsMargins(0, 6, 0, 6);
    usageLine->setSpacing(0);
    const QStringList usageLabels{QStringLiteral("words"), QStringLiteral("windows"), QStringLiteral("commands"),
                                  QStringLiteral("saved")};
    for (qsizetype i = 0; i < usageLabels.size(); ++i) {
        // A divider goes before every column but the first, so four columns get three.
        if (i > 0) {
            auto *separator = new Divider;
            separator->setFixedSize(1, 28);
            usageLine->addWidget(separator, 0, Qt::AlignVCenter);
        }
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        // The monospaced design: figures keep their width as they change.
        QLabel *figure = makeTokenLabel(QString(), tokens::monospacedFont(13, QFont::DemiBold), tokens::textPrimary());
        figure->setAlignment(Qt::AlignCenter);
        QLabel *label = makeTokenLabel(usageLabels[i], tokens::captionFont(), tokens::textSecondary());
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(figure);
        column->addWidget(label);
        usageLine->addLayout(column, 1);
        // Only the figure labels are kept. Their index in m_figures follows the caption order:
        // words, windows, commands, saved.
        m_figures.append(figure);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(usage);
}

void UsageCard::setFigures(const QStringList &figures)
{
    // Extra figures are ignored, and missing ones leave the earlier text in place. With three
    // figures, the "saved" value keeps its last text.
    for (qsizetype i = 0; i < figures.size() && i < m_figures.size(); ++i)
        m_figures[i]->setText(figures[i]);
}

QStringList UsageCard::figures() const
{
    QStringList texts;
    for (const QLabel *figure : m_figures)
        texts << figure->text();
    return texts;
}

} // namespace quillmere
