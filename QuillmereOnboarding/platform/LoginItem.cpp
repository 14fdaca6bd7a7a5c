/*
 * Builds the path and bytes of a per-user login item in either format: a LaunchAgent property list
 * serialised through PropertyList, or an XDG desktop entry assembled as text. The Exec value is
 * made in two layers. First each argument is quoted by the Exec rules, then the joined line is
 * escaped as a string value, so the argument a\b becomes "a\\\\b" with four backslashes. Folders
 * are recomputed from the environment on each call.
 */
#include "platform/LoginItem.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QVariantMap>

#include <algorithm>

namespace quillmere::platform {
namespace {

// Falls back to ~/.config when XDG_CONFIG_HOME is unset, empty or relative. An absolute value is
// normalised by cleanPath, which drops a trailing slash.
QString configHome()
{
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG base directory rules say.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

// Escapes of a string value in a desktop entry file.
QString escapeStringValue(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Only backslash and these three control characters are escaped; all others, non-ASCII
        // included, pass through unchanged.
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    // A leading space would be taken as part of the separator after "=".
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QString quoteExecArgument(const QString &argument)
{
    // Any of these characters, or an empty argument, makes the argument quoted; an empty one
    // becomes "" so it still counts as an argument.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool needsQuotes = argument.isEmpty() || std::any_of(argument.cbegin(), argument.cend(),
                                                               [](QChar c) { return reserved.contains(c); });
    QString out;
    if (needsQuotes)
        out += QLatin1Char('"');
    for (const QChar c : argument) {
        // Doubled whether or not the argument is quoted.
        if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%"); // a lone "%" would be a field code
            continue;
        }
        // Inside quotes only these four get a backslash: the argument my "app" becomes "my
        // \"app\"" before the string-value escaping doubles that backslash.
        if (needsQuotes &&
            (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
    }
    if (needsQuotes)
        out += QLatin1Char('"');
    return out;
}

} // namespace

LoginItemFormat nativeLoginItemFormat()
{
#ifdef Q_OS_MACOS
    return LoginItemFormat::launchAgent;
#else
    return LoginItemFormat::xdgAutostart;
#endif
}

QString loginItemFolder(LoginItemFormat format)
{
    switch (format) {
    case LoginItemFormat::launchAgent:
        return QDir::homePath() + QStringLiteral("/Library/LaunchAgents");
    case LoginItemFormat::xdgAutostart:
        return configHome() + QStringLiteral("/autostart");
    }
    // Reached only for a value outside the two enumerators; it gives an empty folder.
    return {};
}

QString loginItemPath(LoginItemFormat format, const QString &label)
{
    const QString extension =
        format == LoginItemFormat::launchAgent ? QStringLiteral(".plist") : QStringLiteral(".desktop");
    // The label is used as it stands: label demo in xdgAutostart gives the config home plus
    // /autostart/demo.desktop.
    return loginItemFolder(format) + QLatin1Char('/') + label + extension;
}

std::optional<QByteArray> loginItemContents(LoginItemFormat format, const QString &label,
                                            const QStringList &programArguments)
{
    // Every format other than launchAgent gets a desktop entry.
    if (format == LoginItemFormat::launchAgent)
        return launchAgentPropertyList(label, programArguments);
    return autostartDesktopEntry(label, programArguments);
}

std::optional<QByteArray> launchAgentPropertyList(const QString &label, const QStringList &programArguments)
{
    QVariantMap agent;
    agent.insert(QStringLiteral("Label"), label);
    agent.insert(QStringLiteral("ProgramArguments"), programArguments);
    agent.insert(QStringLiteral("RunAtLoad"), true);
    agent.insert(QStringLiteral("KeepAlive"), false);
    agent.insert(QStringLiteral("LimitLoadToSessionType"), QStringList{QStringLiteral("Aqua")});
    return serializePropertyList(agent);
}

QByteArray autostartDesktopEntry(const QString &label, const QStringList &programArguments)
{
    QString entry;
    entry += QStringLiteral("[Desktop Entry]\n");
    entry += QStringLiteral("Type=Application\n");
    entry += QStringLiteral("Name=") + escapeStringValue(label) + QLatin1Char('\n');
    entry += QStringLiteral("Exec=") + desktopEntryExecValue(programArguments) + QLatin1Char('\n');
    // Only the Type, Name and Exec keys are written, as UTF-8 bytes.
    return entry.toUtf8();
}

QString desktopEntryExecValue(const QStringList &arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString &argument : arguments)
        quoted.append(quoteExecArgument(argument));
    return escapeStringValue(quoted.join(QLatin1Char(' ')));
}

} // namespace quillmere::platform
