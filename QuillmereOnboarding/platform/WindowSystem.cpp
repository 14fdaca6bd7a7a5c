#include "platform/WindowSystem.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <optional>

namespace quillmere::platform {
namespace {

// The platform the user chose on the command line ("-platform" or "--platform", as Qt
// reads it; the last one counts); nothing when none.
std::optional<QString> platformArgument(const QStringList &arguments)
{
    std::optional<QString> chosen;
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            chosen = arguments.at(++i);
    }
    return chosen;
}

// The plugin Qt tries first for a choice like "xcb:option=value;offscreen".
QString firstPlugin(const QString &choice)
{
    return choice.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0);
}

} // namespace

void setWindowSystemNames(const WindowSystemNames &names)
{
    // Qt makes an X11 window's class of the application name.
    QCoreApplication::setApplicationName(names.displayName);
    QGuiApplication::setApplicationDisplayName(names.displayName);
    QGuiApplication::setDesktopFileName(names.desktopFileName);
}

QStringList qtPlatformArguments(const QProcessEnvironment &environment, const QStringList &arguments,
                                const QString &instanceName)
{
    // Qt takes an empty variable for an unset one.
    std::optional<QString> chosen = platformArgument(arguments);
    if (!chosen && !environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));

    QStringList options;
    if (!chosen && !environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        options << QStringLiteral("-platform") << QStringLiteral("xcb");
        chosen = QStringLiteral("xcb");
    }
    if (chosen && firstPlugin(*chosen) == QLatin1String("xcb") && !instanceName.isEmpty())
        options << QStringLiteral("-name") << instanceName;
    return options;
}

} // namespace quillmere::platform
