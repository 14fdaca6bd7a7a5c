#pragma once

#include "runtime_files/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <optional>

// What a store writes, it reads back: every writer of a shared document sizes its bytes
// to the cap its reader reads with (fileio::ReadRule), by one rule.
namespace quillmere::fileio {

enum class JsonLayout { pretty, compact };

// The bytes to write for a file read back with `maxBytes`: pretty-printed while that fits,
// compact when only that fits, and nothing beyond (the edit fails and the file is left
// whole). Whitespace is no part of the files' contract, so the runtime reads either form.
std::optional<QByteArray> sizedForReadBack(qint64 maxBytes, const std::function<QByteArray(JsonLayout)> &serialize);
// The same for JSON text already written pretty-printed: its compact form is that text
// without the whitespace between tokens.
std::optional<QByteArray> sizedForReadBack(qint64 maxBytes, const QByteArray &pretty);

// JSON text without the whitespace between its tokens; what is inside strings is kept.
QByteArray withoutLayout(QByteArrayView text);

// Why a read failed, for the log: a file over its cap is named with its size.
QString readFailureText(const QString &path, const Failure &failure);

// For a read that found the file over its cap: says so in the log, naming the file and
// its size, once per file and size (the readers look again at every change). False, and
// nothing logged, for any other failure.
bool logIfOverReadCap(const QString &path, qint64 maxBytes, const Failure &failure);

} // namespace quillmere::fileio
