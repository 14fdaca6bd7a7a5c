#pragma once

#include <QByteArray>
#include <QString>

namespace quillmere::platform {

// The computer's user-visible name: the pretty host name, else the host name, else
// "This Mac" (the value the feedback service expects when the system gives none).
QString deviceName();

// The name from its two sources, each trimmed; blank ones are skipped.
QString deviceNameFrom(const QString &prettyHostName, const QString &hostName);

// PRETTY_HOSTNAME of a machine-info file (shell-style KEY=VALUE lines, the value
// optionally quoted); empty when absent.
QString prettyHostNameFromMachineInfo(const QByteArray &contents);

} // namespace quillmere::platform
