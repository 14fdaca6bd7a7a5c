/*
 * Turns the runtime's stats JSON into a QuillmereStats record, and derives the minutes saved from
 * its word and window counts.
 */
#include "settings/home/QuillmereStats.h"

#include "runtime_files/JsonValues.h"

#include <cmath>
#include <limits>

namespace quillmere {

QuillmereStats decodeStats(const QByteArray &bytes)
{
    QuillmereStats stats;
    const auto object = json::parseObject(bytes);
    if (!object)
        return stats;
    // A key that is missing, or whose value is not an integer, reads as 0.
    const auto integer = [&](const char *key) {
        return json::toInteger(object->value(QLatin1String(key))).value_or(0);
    };
    stats.windows_activated = integer("windows_activated");
    stats.words_transcribed = integer("words_transcribed");
    stats.commands_sent = integer("commands_sent");
    stats.text_injections = integer("text_injections");
    stats.session_start = json::toString(object->value(QLatin1String("session_start"))).value_or(QString());
    stats.total_active_seconds = json::toDouble(object->value(QLatin1String("total_active_seconds"))).value_or(0.0);
    return stats;
}

qint64 estimatedMinutesSaved(const QuillmereStats &stats)
{
    const double minutes = (double(stats.words_transcribed) * 0.4 + double(stats.windows_activated) * 2.0) / 60.0;
    // Also catches NaN and a negative total. Example: 300 words and 3 windows give (120 + 6) / 60
    // = 2.1, which is returned as 2.
    if (!(minutes > 0))
        return 0;
    // Never reached by 64-bit counts, but a cast of a larger double would be undefined.
    if (minutes >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    return qint64(std::trunc(minutes));
}

} // namespace quillmere
