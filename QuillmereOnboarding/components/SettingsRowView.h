#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

namespace quillmere {

class SettingsIconView;

// One settings row: a 16 pt glyph, the label with an optional description under it, and
// a trailing control at the right end. At least 56 pt tall (a 48 pt line plus 4 pt of
// padding above and below), 12 pt of padding left and right. A switch in the trailing
// control that has no label of its own takes the row's label as its name.
class SettingsRowView : public QWidget
{
    Q_OBJECT

public:
    // The row takes ownership of `trailing` (which may be null).
    SettingsRowView(const QString &icon, const QString &label, const std::optional<QString> &description,
                    const QColor &iconColor, QWidget *trailing, QWidget *parent = nullptr);

    QString label() const;
    std::optional<QString> description() const { return m_description; }

    SettingsIconView *iconView() const { return m_icon; }
    QLabel *labelView() const { return m_label; }
    // Null when the row has no description.
    QLabel *descriptionView() const { return m_descriptionLabel; }

private:
    SettingsIconView *m_icon;
    QLabel *m_label;
    QLabel *m_descriptionLabel = nullptr;
    QWidget *m_trailing;
    std::optional<QString> m_description;
};

} // namespace quillmere
