#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace quillmere {

// One reading of "quillmere_stats.json": the runtime's usage figures.
struct QuillmereStats {
    qint64 windows_activated = 0;
    qint64 words_transcribed = 0;
    qint64 commands_sent = 0;
    qint64 text_injections = 0;
    QString session_start;
    double total_active_seconds = 0.0;

    friend bool operator==(const QuillmereStats &, const QuillmereStats &) = default;
};

// Decodes each key by itself, so a bad value costs only that key; bytes that are not a
// JSON object give the zero record.
QuillmereStats decodeStats(const QByteArray &bytes);

// Minutes saved: 0.4 per transcribed word and 2 per activated window, divided by 60,
// truncated toward zero; never negative.
qint64 estimatedMinutesSaved(const QuillmereStats &stats);

} // namespace quillmere

Q_DECLARE_METATYPE(quillmere::QuillmereStats)
