#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace quillmere {

// One line of a wrapped text: where it starts in the text, how many UTF-16 units it
// holds, and how wide it is set.
struct WrappedLine {
    qsizetype start = 0;
    qsizetype length = 0;
    qreal naturalWidth = 0;
};

// `text` in `font` (with `formats`) wrapped at `width`: at word boundaries, or anywhere in
// a word too long for the width. At most `maximumLines` lines; 0 lays out all of them.
QList<WrappedLine> wrapLines(const QString &text, const QFont &font, qreal width, int maximumLines = 0,
                             const QList<QTextLayout::FormatRange> &formats = {});

// `text` on one line of `width`, cut with an ellipsis where it is wider: the one way the
// labels end a text that does not fit.
QString elidedLine(const QString &text, const QFont &font, qreal width);

} // namespace quillmere
