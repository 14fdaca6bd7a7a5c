#pragma once

#include <QString>
#include <QWidget>

namespace quillmere {

class FittedLabel;
class SegmentedSelector;

// The "Configure" card: the mode and activation selectors, each with its hint. The page
// writes the option chosen and shows the stored values.
class ConfigureCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSelectorWidth = 182;
    static constexpr int kControlHeight = 25;

    explicit ConfigureCard(QWidget *parent = nullptr);

    void setMode(const QString &value, const QString &hint);
    void setActivation(const QString &value, const QString &hint);

    SegmentedSelector *modeSelector() const { return m_modeSelector; }
    SegmentedSelector *activationSelector() const { return m_activationSelector; }
    FittedLabel *modeHintLabel() const { return m_modeHint; }
    FittedLabel *activationHintLabel() const { return m_activationHint; }

signals:
    void modeChosen(const QString &value);
    void activationChosen(const QString &value);

private:
    FittedLabel *m_modeHint = nullptr;
    FittedLabel *m_activationHint = nullptr;
    SegmentedSelector *m_modeSelector = nullptr;
    SegmentedSelector *m_activationSelector = nullptr;
};

} // namespace quillmere
