/*
 * Builds the device name from PRETTY_HOSTNAME in /etc/machine-info, falling back to the system
 * host name and then to a fixed string. Parsing and choosing are separate functions that
 * deviceName combines.
 */
#include "platform/DeviceName.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace quillmere::platform {
namespace {
constexpr qint64 kMaxMachineInfoBytes = 64 * 1024;

QString unquoted(QString value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        const QChar quote = value.front();
        value = value.mid(1, value.size() - 2);
        if (quote == u'"') {
            QString plain;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == u'\\' && i + 1 < value.size())
                    ++i;
                plain.append(value[i]);
            }
            return plain;
        }
    }
    return value;
}
} // namespace

QString prettyHostNameFromMachineInfo(const QByteArray &contents)
{
    for (const QByteArray &line : contents.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // The first matching line wins. sizeof counts the terminator, hence the minus one (16
        // characters). The value is trimmed before it is unquoted.
        if (trimmed.startsWith("PRETTY_HOSTNAME="))
            return unquoted(QString::fromUtf8(trimmed.mid(int(sizeof("PRETTY_HOSTNAME=")) - 1)).trimmed());
    }
    return QString();
}

QString deviceNameFrom(const QString &prettyHostName, const QString &hostName)
{
    // The pretty name is tried before the host name. A candidate made only of whitespace counts as
    // blank.
    for (const QString &candidate : {prettyHostName, hostName}) {
        const QString trimmed = candidate.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QStringLiteral("This Mac");
}

QString deviceName()
{
    QString pretty;
    // Only a regular file is read: opening a FIFO would block.
    QFile machineInfo(QStringLiteral("/etc/machine-info"));
    if (QFileInfo(machineInfo).isFile() && machineInfo.open(QIODevice::ReadOnly))
        pretty = prettyHostNameFromMachineInfo(machineInfo.read(kMaxMachineInfoBytes));
    return deviceNameFrom(pretty, QSysInfo::machineHostName());
}

} // namespace quillmere::platform
