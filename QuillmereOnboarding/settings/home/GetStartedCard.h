#pragma once

#include "components/SettingsCardSurface.h"
#include "settings/home/HomePageRules.h"

#include <QList>

#include <array>

class QAbstractButton;

namespace quillmere {

class FittedLabel;

// The "Get Started" card: how to dictate now, in three numbered steps, then the row that
// leads to the shortcuts page.
class GetStartedCard : public SettingsCardSurface
{
    Q_OBJECT

public:
    explicit GetStartedCard(QWidget *parent = nullptr);

    void setSteps(const QList<GettingStartedStep> &steps);

    // Each step's title and subtitle labels, in order.
    QList<std::array<FittedLabel *, 2>> stepLabels() const { return m_steps; }
    QList<QWidget *> stepBadges() const { return m_badges; }
    QAbstractButton *editShortcutsButton() const { return m_editShortcuts; }

signals:
    void editShortcutsRequested();

private:
    QList<std::array<FittedLabel *, 2>> m_steps;
    QList<QWidget *> m_badges;
    QAbstractButton *m_editShortcuts = nullptr;
};

} // namespace quillmere
