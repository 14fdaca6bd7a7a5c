#pragma once

#include "components/ClickableSurface.h"

#include <QString>

class QLabel;

namespace quillmere {

class SettingsIconView;

// A plain row that opens and closes a part of the page: an optional leading symbol, a
// title over a description, a count and a chevron; the whole row is the button.
class ShortcutDisclosureRow : public ClickableSurface
{
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 48;

    // `announcesState`: the row carries "Expanded" or "Collapsed" as its accessible value.
    ShortcutDisclosureRow(const QString &symbol, const QString &title, const QString &description,
                          bool descriptionOnOneLine, bool announcesState, QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    QString countText() const;
    void setCountText(const QString &text);
    QString chevronSymbol() const;
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
    bool m_announcesState;
    QLabel *m_title;
    QLabel *m_count;
    SettingsIconView *m_chevron;
};

} // namespace quillmere
