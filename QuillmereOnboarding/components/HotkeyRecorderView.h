#pragma once

#include "components/ClickableSurface.h"
#include "platform/KeyTranslation.h"
#include "runtime_files/QuillmereShortcutConfig.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>
#include <variant>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;

namespace quillmere {

class FittedLabel;
class TokenLabel;

enum class HotkeyRecorderKind { hold, toggle };
enum class HotkeyTooltipPlacement { above, below };

// The result of one recording.
using RecordedShortcutValue = std::variant<QuillmereHoldShortcut, QuillmereToggleShortcut>;

// The key-cap chip that shows the current shortcut, or "Not set".
class HotkeyChipView : public QWidget
{
    Q_OBJECT

public:
    explicit HotkeyChipView(const QString &text, QWidget *parent = nullptr);
    // `text` keeps the Mac key symbols of the stored shortcut's display text.
    void setText(const QString &text);
    // The chip's text, in this platform's key names.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    FittedLabel *m_label;
};

// A 24 pt icon button whose tooltip shows above or below it while hovered.
class HotkeyIconButton : public ClickableSurface
{
    Q_OBJECT

public:
    static constexpr int kSide = 24;

    HotkeyIconButton(const QString &systemName, const QColor &color, const QString &helpText,
                     HotkeyTooltipPlacement placement, QWidget *parent = nullptr);
    QString systemName() const { return m_systemName; }
    // The hover tooltip; shown only while the button is hovered.
    QWidget *tooltipView() const { return m_tooltip; }

    QSize sizeHint() const override { return QSize(kSide, kSide); }
    // How far the face has gone to its hovered fill: 0 resting, 1 hovered; eased between.
    qreal hoverLevel() const { return m_hoverLevel; }
    static constexpr std::chrono::milliseconds kHoverDuration{80};

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateTooltip();
    void followHover();

    QString m_systemName;
    QColor m_color;
    QString m_helpText;
    HotkeyTooltipPlacement m_placement;
    QPointer<QWidget> m_tooltip;
    QVariantAnimation *m_hoverFade;
    qreal m_hoverLevel = 0;
};

// One settings row that shows a shortcut and records a new one from the keyboard. It
// never changes the configuration: each recorded shortcut is reported by `recorded`.
class HotkeyRecorderView : public QWidget
{
    Q_OBJECT

public:
    struct Inputs {
        QString label;
        QString description;
        QString valueText;
        HotkeyRecorderKind kind = HotkeyRecorderKind::toggle;
        std::optional<QString> errorText;
        QString icon;
        QColor iconColor;
        HotkeyTooltipPlacement tooltipPlacement = HotkeyTooltipPlacement::above;
        qreal trailingAreaWidth = 156;
    };

    // What one toggle key press leads to.
    struct ToggleOutcome {
        enum class Kind { ignore, cancel, error, shortcut };
        Kind kind = Kind::ignore;
        QString message;
        QuillmereToggleShortcut shortcut;
    };

    explicit HotkeyRecorderView(Inputs inputs, QWidget *parent = nullptr);
    ~HotkeyRecorderView() override;

    void setValueText(const QString &text);
    void setErrorText(const std::optional<QString> &text);

    bool isRecording() const { return m_isRecording; }
    void startRecording();
    void stopRecording();
    // The message under the row, in this platform's key names: the owner's, else the last
    // capture error; empty for none.
    QString shownError() const;

    static std::optional<QuillmereHoldShortcut> holdShortcutFromEvent(const platform::TranslatedKeyEvent &event);
    static ToggleOutcome toggleShortcutFromEvent(const platform::TranslatedKeyEvent &event);

    FittedLabel *descriptionLabel() const { return m_description; }
    HotkeyChipView *chipView() const { return m_chip; }
    HotkeyIconButton *recordButton() const { return m_recordButton; }
    HotkeyIconButton *resetButton() const { return m_resetButton; }
    QWidget *statusChip() const { return m_statusChip; }
    QAbstractButton *cancelButton() const { return m_cancelButton; }
    QLabel *errorLabel() const { return m_errorLabel; }

signals:
    void recorded(const RecordedShortcutValue &value);
    // The reset button was pressed: the owner puts the default back.
    void resetRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void handleRecordingEvent(const platform::TranslatedKeyEvent &event);
    void handleHoldEvent(const platform::TranslatedKeyEvent &event);
    void refresh();
    void addLabels(QHBoxLayout *row, QWidget *rowWidget);
    QWidget *makeTrailingArea(QWidget *parent);
    void fitTrailingArea();

    Inputs m_inputs;
    bool m_isRecording = false;
    bool m_monitorInstalled = false;
    platform::KeyEventTranslator m_translator;
    std::optional<QuillmereHoldShortcut> m_bestHoldCandidate;
    int m_bestHoldModifierCount = 0;
    std::optional<QString> m_localErrorText;

    FittedLabel *m_description = nullptr;
    QWidget *m_trailingArea;
    HotkeyChipView *m_chip;
    HotkeyIconButton *m_recordButton;
    HotkeyIconButton *m_resetButton;
    QWidget *m_statusChip;
    QAbstractButton *m_cancelButton;
    QLabel *m_errorLabel;
};

} // namespace quillmere
