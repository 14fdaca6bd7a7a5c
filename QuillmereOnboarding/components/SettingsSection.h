#pragma once

#include "components/SettingsCardSurface.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QBoxLayout;

namespace quillmere {

class SectionHeaderView;

// Adds a titled group to a page's column: its section header, 4 points, then its card.
// The three go into the column itself, so that the column shares out its height as it
// does among its other items.
SectionHeaderView *addSettingsSection(QBoxLayout *column, const QString &title, QWidget *card,
                                      const std::optional<QString> &trailing = std::nullopt);

// `rows` on one card surface, a divider (hairlineFaint unless told) between each two.
SettingsCardSurface *dividedCard(const QList<QWidget *> &rows, QWidget *parent = nullptr);
SettingsCardSurface *dividedCard(const QList<QWidget *> &rows, const QColor &dividerColor, QWidget *parent = nullptr);

} // namespace quillmere
