/*
 * Builds the camera and microphone menu buttons in one row and leaves each menu empty until it is
 * about to open. The card then asks the page for rows through menuAboutToShow, and the page
 * answers with setMenuRows. Picking a row reports its kind and name through deviceChosen.
 */
#include "settings/home/InputDevicesCard.h"

#include "components/DesignTokens.h"
#include "platform/SystemSymbols.h"
#include "settings/home/DeviceMenuButton.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace quillmere {

InputDevicesCard::InputDevicesCard(QWidget *parent)
    : SettingsCardSurface(parent)
{
    auto *devices = new QWidget;
    auto *deviceLine = new QHBoxLayout(devices);
    deviceLine->setContentsMargins(tokens::kCardRowInset, tokens::kCardRowVerticalInset, tokens::kCardRowInset,
                                   tokens::kCardRowVerticalInset);
    deviceLine->setSpacing(10);
    m_camera = new DeviceMenuButton(QStringLiteral("camera"));
    m_microphone = new DeviceMenuButton(QStringLiteral("mic"));
    m_camera->setAccessibleName(QStringLiteral("Camera"));
    m_microphone->setAccessibleName(QStringLiteral("Microphone"));
    // Both buttons are set up the same way. The init-capture below copies kind, since a structured
    // binding cannot be captured by name before C++20.
    for (auto [button, kind] :
         {std::pair{m_camera, DeviceKind::camera}, std::pair{m_microphone, DeviceKind::microphone}}) {
        auto *menu = new QMenu(button);
        connect(menu, &QMenu::aboutToShow, this, [this, kind = kind] { emit menuAboutToShow(kind); });
        button->setMenu(menu);
        deviceLine->addWidget(button, 1);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(devices);
}

DeviceMenuButton *InputDevicesCard::menuButton(DeviceKind kind) const
{
    return kind == DeviceKind::camera ? m_camera : m_microphone;
}

void InputDevicesCard::setMenuRows(DeviceKind kind, const QList<DeviceMenuRow> &rows)
{
    QMenu *menu = menuButton(kind)->menu();
    // Clearing deletes the old actions the menu owns, and their connections with them, so each
    // opening shows only the given rows.
    menu->clear();
    const QIcon check = platform::SystemSymbols::icon(QStringLiteral("checkmark"), tokens::textPrimary());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const DeviceMenuRow &row = rows[i];
        QAction *action = menu->addAction(row.title);
        // The first row stands for the default device and carries no unique ID.
        if (i > 0)
            action->setData(row.uniqueID);
        if (row.checked)
            action->setIcon(check);
        connect(action, &QAction::triggered, this, [this, kind, name = row.name] { emit deviceChosen(kind, name); });
    }
}

} // namespace quillmere
