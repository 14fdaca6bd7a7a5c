/*
 * Builds the configuration row the models page sections share, in one function so both entry
 * points lay it out alike. fillConfigurationRow puts that content into an existing surface through
 * a margin-free layout, and configurationRow hands it to settingsCardSurface. The description and
 * control passed in become children of the row's content once it is laid out.
 */
#include "settings/models/ModelsPageRow.h"

#include "components/ClampedTextLabel.h"
#include "components/DesignTokens.h"
#include "components/SettingsCardSurface.h"
#include "components/SettingsIconView.h"
#include "components/TokenLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace quillmere::modelspage {

namespace {

QWidget *configurationRowContent(const QString &icon, const QString &title, QWidget *description, QWidget *control)
{
    auto *content = new QWidget;
    // The minimum of 56 keeps a row with a short or empty description as tall as the others.
    content->setMinimumHeight(56);
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowTightVerticalInset, tokens::kCardRowInset,
                             tokens::kCardRowTightVerticalInset);
    line->setSpacing(0);
    line->addWidget(new SettingsIconView(icon, tokens::textSecondary(), 16, SettingsIconStyle::glyph), 0,
                    Qt::AlignVCenter);
    line->addSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeTokenLabel(title, tokens::rowLabelFont(), tokens::textPrimary()));
    texts->addWidget(description);
    // The text column takes stretch 1 and the control none, so the control stays at the trailing
    // edge and a long description wraps instead of pushing it.
    line->addLayout(texts, 1);
    line->addSpacing(4);
    // The control is right-aligned and centred vertically, 4 pixels after the text column.
    line->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    return content;
}

} // namespace

void fillConfigurationRow(SettingsCardSurface *row, const QString &icon, const QString &title, QWidget *description,
                          QWidget *control)
{
    QWidget *content = configurationRowContent(icon, title, description, control);
    // As settingsCardSurface lays its content: no margins.
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);
}

SettingsCardSurface *configurationRow(const QString &icon, const QString &title, QWidget *description, QWidget *control)
{
    return settingsCardSurface(configurationRowContent(icon, title, description, control));
}

ClampedTextLabel *rowDescriptionLabel(const QString &text)
{
    // At most two lines, cut at the tail, with line spacing 1.2.
    auto *label = new ClampedTextLabel(tokens::rowDetailFont(), tokens::textTertiary(), 2, 1.2);
    label->setText(text);
    return label;
}

} // namespace quillmere::modelspage
