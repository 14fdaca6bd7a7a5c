#pragma once

#include "components/ClickableSurface.h"
#include "components/HotkeyRecorderView.h"
#include "services/AppContext.h"
#include "settings/shortcuts/ShortcutsPageModel.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPropertyAnimation;

namespace quillmere {

class ConfigManager;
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

    bool isExpanded() const { return m_expanded; }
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

// What a disclosure row shows and hides. Its content keeps its full height and is
// revealed from the top as the holder grows (ease-in-out, 0.16 s), so nothing inside is
// squeezed while it moves. The content is built when it first opens: most of the page
// stays closed.
class ShortcutDisclosureContent : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal reveal READ reveal WRITE setReveal)

public:
    static constexpr int kAnimationMs = 160;

    explicit ShortcutDisclosureContent(std::function<QWidget *()> build, QWidget *parent = nullptr);

    // Builds the content now if it is not built yet.
    void ensureContent();
    // Without an animation when the page is not on screen.
    void setOpen(bool open);
    // How much of the content shows, from 0 (closed) to 1 (open).
    qreal reveal() const { return m_reveal; }
    void setReveal(qreal reveal);
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int contentHeight(int width) const;
    void placeContent();

    std::function<QWidget *()> m_build;
    QWidget *m_content = nullptr;
    bool m_open = false;
    qreal m_reveal = 0;
    QPropertyAnimation *m_animation;
};

// The "Shortcuts" settings page: every shortcut of the configuration as a recorder row,
// in the Speaking, Window controls, Advanced and Window arrangement sections. Recording
// and resetting go through ShortcutsPageModel; the page redraws from the configuration
// on each change, so it follows edits made anywhere, the runtime's included.
class ShortcutsPageView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCompactSectionHeaderGap = 4;
    static constexpr int kCompactSectionGap = 16;
    static constexpr int kTrailingAreaWidth = 156;

    // Uses the context's configuration manager.
    explicit ShortcutsPageView(const AppContext &context, QWidget *parent = nullptr);

    ShortcutsPageModel *model() const { return m_model; }
    bool showsAdvancedShortcuts() const { return m_showsAdvancedShortcuts; }
    bool showsWindowArrangementShortcuts() const { return m_showsWindowArrangementShortcuts; }
    QSet<QString> expandedArrangementGroups() const { return m_expandedArrangementGroups; }

    void toggleAdvancedShortcuts();
    void toggleWindowArrangementShortcuts();
    void toggleArrangementGroup(const QString &groupID);

    // The recorder row of a field id (see ShortcutsPageModel), or null. Builds the closed
    // sections first when the row is not built yet.
    HotkeyRecorderView *recorderRow(const QString &fieldID) const;
    ShortcutDisclosureRow *zoneLayoutsRow() const { return m_zoneLayoutsRow; }
    ShortcutDisclosureRow *windowArrangementRow() const { return m_windowArrangementRow; }
    ShortcutDisclosureRow *arrangementGroupRow(const QString &groupID) const;
    ShortcutDisclosureContent *advancedContent() const { return m_advancedContent; }
    ShortcutDisclosureContent *windowArrangementContent() const { return m_windowArrangementContent; }
    ShortcutDisclosureContent *arrangementGroupContent(const QString &groupID) const;

private:
    struct Row {
        QPointer<HotkeyRecorderView> view;
        std::function<QString(const QuillmereShortcutConfig &)> valueText;
        // What the row shows, so that a redraw touches only the rows that change.
        std::optional<QString> shownValue;
        std::optional<QString> shownError;
    };
    struct Group {
        ShortcutDisclosureRow *row = nullptr;
        ShortcutDisclosureContent *content = nullptr;
        WindowArrangementShortcutGroup group;
    };

    HotkeyRecorderView *addRow(const QString &fieldID, const QString &label, const QString &description,
                               HotkeyRecorderKind kind, HotkeyTooltipPlacement placement,
                               std::function<QString(const QuillmereShortcutConfig &)> valueText);
    QWidget *toggleRowsStack(const QList<ToggleShortcutRowDefinition> &rows);
    QWidget *speakingCard();
    QWidget *windowControlsCard();
    QWidget *advancedSection();
    QWidget *advancedRows();
    QWidget *windowArrangementSection();
    QWidget *windowArrangementGroups();
    QWidget *arrangementGroupCard(const WindowArrangementShortcutGroup &group);
    QWidget *arrangementActions(const WindowArrangementShortcutGroup &group);
    // Builds every closed section and group (their rows then exist while still hidden).
    void buildAllSections();
    void ensureWindowArrangementGroups() const;
    void refresh();

    ConfigManager *m_manager;
    ShortcutsPageModel *m_model;
    bool m_showsAdvancedShortcuts = false;
    bool m_showsWindowArrangementShortcuts = false;
    QSet<QString> m_expandedArrangementGroups{QStringLiteral("common")};

    QHash<QString, Row> m_rows;
    QHash<QString, Group> m_groups;
    ShortcutDisclosureRow *m_zoneLayoutsRow = nullptr;
    ShortcutDisclosureContent *m_advancedContent = nullptr;
    ShortcutDisclosureRow *m_windowArrangementRow = nullptr;
    ShortcutDisclosureContent *m_windowArrangementContent = nullptr;
};

} // namespace quillmere
