/*
 * Trims a byte view to its last complete UTF-8 sequence by finding the last lead byte and checking
 * whether the length it announces fits in the bytes that follow.
 */
#include "calibration/CalibrationLines.h"

namespace quillmere {

QByteArrayView wholeUtf8Prefix(QByteArrayView bytes)
{
    qsizetype lead = bytes.size();
    // At most three continuation bytes follow a lead byte.
    for (int back = 0; back < 4 && lead > 0; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[lead - 1]);
        --lead;
        if ((byte & 0xC0) != 0x80) {
            const qsizetype length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return bytes.first(lead + length <= bytes.size() ? bytes.size() : lead);
        }
    }
    return bytes;
}

} // namespace quillmere
