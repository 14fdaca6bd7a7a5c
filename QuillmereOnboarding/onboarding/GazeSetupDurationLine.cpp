/*
 * Lays out an info symbol beside a FittedLabel that takes the remaining width and wraps to at most
 * two lines; setText only forwards to that label, so the owner supplies the wording.
 */
#include "onboarding/GazeSetupDurationLine.h"

#include "components/DesignTokens.h"
#include "components/FittedLabel.h"
#include "components/SymbolLabel.h"

#include <QBoxLayout>

namespace quillmere {

GazeSetupDurationLine::GazeSetupDurationLine(QWidget *parent)
    : QWidget(parent)
{
    auto *duration = new QHBoxLayout(this);
    duration->setContentsMargins(0, 0, 0, 0);
    duration->setSpacing(7);
    duration->addWidget(new SymbolLabel(QStringLiteral("info.circle"), 11, QFont::DemiBold, tokens::textTertiary()), 0,
                        Qt::AlignVCenter);
    m_text = new FittedLabel;
    m_text->setTextFont(tokens::rowDetailFont());
    m_text->setColor(tokens::textSecondary());
    m_text->setMaximumLines(2);
    // Stretch 1 gives the text all spare width while the symbol keeps its own size.
    duration->addWidget(m_text, 1);
}

void GazeSetupDurationLine::setText(const QString &text)
{
    m_text->setText(text);
}

} // namespace quillmere
