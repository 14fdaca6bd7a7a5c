#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;

namespace quillmere {

class SettingsSwitch;

// A Boolean owned elsewhere: the card reads and writes it, never stores it.
struct BoolBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// The last card of onboarding: open at login and share analytics, then Done. The card
// only edits its two bindings; Done reports `continueRequested`.
class AnalyticsOptInPromptView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kMaximumWidth = 500;

    AnalyticsOptInPromptView(BoolBinding analyticsEnabled, BoolBinding openAtLoginEnabled, bool openAtLoginAvailable,
                             QWidget *parent = nullptr);

    // The login row's description and whether its switch takes input.
    struct LoginRowState {
        QString description;
        bool enabled;
    };
    static LoginRowState loginRowState(bool available, bool value);

    SettingsSwitch *loginSwitch() const { return m_loginSwitch; }
    SettingsSwitch *analyticsSwitch() const { return m_analyticsSwitch; }
    QLabel *loginDescription() const;
    QAbstractButton *doneButton() const { return m_done; }

    // The switch at the end of a row: 42 wide, trailing.
    static QWidget *promptSwitch(SettingsSwitch **created, bool on, bool disabled);

signals:
    // Done was clicked.
    void continueRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshLoginRow();

    BoolBinding m_analytics;
    BoolBinding m_openAtLogin;
    bool m_available;
    SettingsSwitch *m_loginSwitch = nullptr;
    SettingsSwitch *m_analyticsSwitch = nullptr;
    QWidget *m_loginRow = nullptr;
    QAbstractButton *m_done = nullptr;
};

} // namespace quillmere
