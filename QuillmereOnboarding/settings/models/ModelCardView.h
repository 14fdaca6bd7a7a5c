#pragma once

#include "settings/models/ModelsPageRules.h"

#include <QAbstractButton>

class QLabel;

namespace quillmere {

class SettingsIconView;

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

} // namespace quillmere
