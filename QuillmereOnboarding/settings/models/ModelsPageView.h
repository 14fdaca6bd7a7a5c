#pragma once

#include "services/AppContext.h"
#include "settings/models/ModelsPageRules.h"

#include <QToolButton>
#include <QWidget>

class QLabel;
class QMenu;

namespace quillmere {

class ClampedTextLabel;
class ConfigManager;
class SettingsIconView;
class WritingCleanupCard;

// The face of a compact menu: a caption-sized text on a faint rounded pill, with an
// up-and-down chevron when it opens a menu.
class MenuPillButton : public QToolButton
{
    Q_OBJECT

public:
    MenuPillButton(const QString &text, bool showsChevron, int width, QWidget *parent = nullptr);
    bool showsChevron() const { return m_showsChevron; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_showsChevron;
    int m_width;
};

// One speech model as a card: the whole card is one button that selects the model.
class ModelCardView : public QAbstractButton
{
    Q_OBJECT

public:
    ModelCardView(const ModelOption &option, QWidget *parent = nullptr);
    const ModelOption &option() const { return m_option; }
    void setState(const ModelCardState &state);
    const ModelCardState &state() const { return m_state; }
    // The badge text shown, empty without a badge.
    QString badgeText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    // The card is checked exactly while its model is selected; a click does not toggle it.
    void nextCheckState() override { }

private:
    ModelOption m_option;
    ModelCardState m_state;
    SettingsIconView *m_icon;
    QWidget *m_badge;
    SettingsIconView *m_badgeSymbol;
    QLabel *m_badgeText;
};

// The settings page of the speech model, its acceleration, how long models stay ready
// and the writing cleanup. It keeps no state: everything is redrawn from the manager.
class ModelsPageView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBackendControlWidth = 88;
    static constexpr int kIdleControlWidth = 160;

    // Uses the context's configuration manager.
    explicit ModelsPageView(const AppContext &context, QWidget *parent = nullptr);

    QList<ModelCardView *> modelCards() const { return m_cards; }
    MenuPillButton *accelerationMenu() const { return m_accelerationMenu; }
    MenuPillButton *accelerationOffPill() const { return m_accelerationOff; }
    ClampedTextLabel *accelerationDescription() const { return m_accelerationDescription; }
    ClampedTextLabel *keepReadyDescription() const { return m_keepReadyDescription; }
    MenuPillButton *keepReadyMenu() const { return m_keepReadyMenu; }
    WritingCleanupCard *cleanupCard() const { return m_cleanupCard; }

    // One row of the page's configuration sections: symbol, title over description,
    // control at the trailing edge, on the settings card surface. The cleanup preview
    // draws the same row.
    static QWidget *configurationRow(const QString &icon, const QString &title, QWidget *description, QWidget *control);
    // The wrapping, tertiary description under a row's title.
    static ClampedTextLabel *rowDescriptionLabel(const QString &text = QString());

private:
    void refresh();
    QWidget *makeAccelerationRow();
    QWidget *makeKeepReadyRow();
    void buildAccelerationMenu(QMenu *menu);
    void buildKeepReadyMenu(QMenu *menu);

    ConfigManager *m_manager;
    QList<ModelCardView *> m_cards;
    ClampedTextLabel *m_accelerationDescription = nullptr;
    ClampedTextLabel *m_keepReadyDescription = nullptr;
    MenuPillButton *m_accelerationMenu = nullptr;
    MenuPillButton *m_accelerationOff = nullptr;
    MenuPillButton *m_keepReadyMenu = nullptr;
    WritingCleanupCard *m_cleanupCard = nullptr;
};

} // namespace quillmere
