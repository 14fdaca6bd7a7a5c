/*
 * Builds the exit record for a finished child process. Only the end of its log is kept, cut on
 * grapheme-cluster boundaries so that no visible character is split.
 */
#include "calibration/CalibrationBackend.h"

#include <QTextBoundaryFinder>

namespace quillmere {

QString lastCharacters(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype position = text.size();
    for (int taken = 0; taken < count && position > 0; ++taken) {
        const qsizetype previous = finder.toPreviousBoundary();
        // toPreviousBoundary gives -1 at the text's start, so the position stays at 0; asking for
        // 5 clusters of "ab" returns "ab".
        position = previous < 0 ? 0 : previous;
    }
    return text.mid(position);
}

CalibrationBackendExit CalibrationBackendExit::ofProcess(int status, const QString &tail)
{
    CalibrationBackendExit exit;
    exit.status = status;
    if (!tail.isEmpty())
        exit.detail = lastCharacters(tail, kCalibrationTailCharacters);
    return exit;
}

} // namespace quillmere
