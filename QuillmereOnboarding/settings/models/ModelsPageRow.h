#pragma once

#include <QString>

class QWidget;

namespace quillmere {

class ClampedTextLabel;
class SettingsCardSurface;

// The row form the models page's configuration sections share: symbol, title over
// description, control at the trailing edge, on the settings card surface. The cleanup
// preview draws the same row.
namespace modelspage {

// Lays the row out on `row`, which has no layout yet.
void fillConfigurationRow(SettingsCardSurface *row, const QString &icon, const QString &title, QWidget *description,
                          QWidget *control);
// The same row on a surface of its own.
SettingsCardSurface *configurationRow(const QString &icon, const QString &title, QWidget *description,
                                      QWidget *control);
// The wrapping, tertiary description under a row's title.
ClampedTextLabel *rowDescriptionLabel(const QString &text = QString());

} // namespace modelspage

} // namespace quillmere
