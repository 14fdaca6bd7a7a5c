#pragma once

#include "runtime_files/WhisperRuntimeState.h"

#include <QProgressBar>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace quillmere {

class SettingsSwitch;
class CleanupSpinner;
class CleanupProgressBar;
class SettingsIconView;

// What the writing-cleanup card shows. `cleanupEnabled` is the switch's value (named
// so because QWidget::isEnabled means something else).
struct WritingCleanupCardInputs {
    bool cleanupEnabled = false;
    std::optional<WritingCleanupStatus> status;
    bool isRuntimeLive = false;
    bool isOnDemand = true;
    QString policy = QStringLiteral("auto");
};

// The "Polish dictation" card: the switch, the automatic or manual policy line and,
// while the runtime gets the cleanup model ready, its status. It keeps no state beyond
// its inputs; the switch reports through cleanupEnabledEdited, then cleanupEnabledChanged.
class WritingCleanupCard : public QWidget
{
    Q_OBJECT

public:
    explicit WritingCleanupCard(const WritingCleanupCardInputs &inputs = {}, QWidget *parent = nullptr);

    const WritingCleanupCardInputs &inputs() const { return m_inputs; }
    // Redraws from new inputs; a changed switch value reports cleanupEnabledChanged.
    void setInputs(const WritingCleanupCardInputs &inputs);

    // The phase and clamped progress the card shows now.
    CleanupDisplay display() const;

signals:
    // The switch was flipped: the owner writes the new value.
    void cleanupEnabledEdited(bool enabled);
    // After the switch value changed (from the switch or from new inputs), never at the
    // first draw.
    void cleanupEnabledChanged();
    // "Use Automatic" was pressed.
    void useAutomaticRequested();

private:
    void refresh();
    void switchToggled(bool on);
    QHBoxLayout *makeHeader();
    QWidget *makeStatusBlock();

    WritingCleanupCardInputs m_inputs;
    SettingsSwitch *m_switch = nullptr;
    QLabel *m_policyLabel = nullptr;
    QPushButton *m_useAutomatic = nullptr;
    QWidget *m_statusBlock = nullptr;
    CleanupSpinner *m_spinner = nullptr;
    SettingsIconView *m_mark = nullptr;
    QLabel *m_statusText = nullptr;
    CleanupProgressBar *m_progress = nullptr;
    QLabel *m_advice = nullptr;
    QLabel *m_hint = nullptr;
};

// The download bar; its own class so that its accessible value is "N percent".
class CleanupProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;
};

// A small indeterminate spinner, turning only while it is visible.
class CleanupSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit CleanupSpinner(QWidget *parent = nullptr);
    bool isSpinning() const;
    QSize sizeHint() const override { return {12, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    class QTimer *m_timer;
    int m_step = 0;
};

} // namespace quillmere
