#pragma once

#include <QWidget>

class QLabel;

namespace quillmere {

class SettingsSwitch;

// The "Help & Support" card: the feedback, help-article and support links, then the
// analytics and login-item switches. The page acts on its links and owns the switches'
// values.
class HelpSupportCard : public QWidget
{
    Q_OBJECT

public:
    explicit HelpSupportCard(QWidget *parent = nullptr);

    SettingsSwitch *analyticsSwitch() const { return m_analyticsSwitch; }
    SettingsSwitch *loginSwitch() const { return m_loginSwitch; }
    QLabel *loginDetailLabel() const { return m_loginDetail; }

signals:
    void feedbackMailRequested();
    void helpArticlesRequested();
    void supportRequested();

private:
    SettingsSwitch *m_analyticsSwitch = nullptr;
    SettingsSwitch *m_loginSwitch = nullptr;
    QLabel *m_loginDetail = nullptr;
};

} // namespace quillmere
