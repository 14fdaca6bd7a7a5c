/*
 * Measures feedback text for the composer editor. measuredTextHeight lays out each
 * newline-separated paragraph at kEditorTextWidth in the body font, and caches each paragraph's
 * height and line count. editorHeight turns that into a box height with insets and a minimum.
 * placeholderOver lays a tertiary-colour label over a box.
 */
#include "transcripts/FeedbackComposerMetrics.h"

#include "components/TokenLabel.h"

#include <QHash>
#include <QLabel>
#include <QStringView>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace quillmere::feedbackcomposer {

QFont bodyFont()
{
    return tokens::systemFont(13, QFont::Normal);
}

qreal measuredTextHeight(const QString &text)
{
    // Lines are laid out one paragraph at a time and remembered by their text: a
    // keystroke in a long expected output lays out only the paragraph it changed.
    struct Paragraph {
        qreal height = 0;
        int lines = 0;
    };
    // One cache is shared by every call. Once it holds 4096 paragraphs it is cleared entirely
    // before the next insert, which bounds its size.
    static QHash<QString, Paragraph> measured;
    constexpr qsizetype kMaxRemembered = 4096;
    static const QFont font = bodyFont();
    static const QTextOption option = [] {
        QTextOption wrapping;
        // Wraps at word boundaries, but also inside a word too long for the line, so no line
        // exceeds kEditorTextWidth.
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return wrapping;
    }();

    qreal height = 0;
    int lines = 0;
    // Empty parts are kept, so "a\n\nb" gives three paragraphs and the empty middle one is
    // measured too.
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QString key = line.toString();
        auto found = measured.constFind(key);
        if (found == measured.constEnd()) {
            if (measured.size() >= kMaxRemembered)
                measured.clear();
            QTextLayout layout(key, font);
            layout.setTextOption(option);
            Paragraph paragraph;
            layout.beginLayout();
            for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
                // Each line gets the editor's text width before its height is read, since that
                // width decides where it wraps.
                row.setLineWidth(kEditorTextWidth);
                paragraph.height += row.height();
                ++paragraph.lines;
            }
            layout.endLayout();
            found = measured.insert(key, paragraph);
        }
        height += found->height;
        lines += found->lines;
    }
    // The paragraph style's line spacing goes between lines, as the font's leading does.
    return height + kLineSpacing * std::max(0, lines - 1);
}

int editorHeight(const QString &text)
{
    // Empty text is measured as a single space so an empty editor still gets one line's height.
    const qreal height = measuredTextHeight(text.isEmpty() ? QStringLiteral(" ") : text);
    // A measured 33.2 becomes 34 plus both insets, and the result never falls below
    // kMinimumEditorHeight.
    return std::max(int(std::ceil(height)) + 2 * tokens::kTextBoxVerticalInset, kMinimumEditorHeight);
}

QLabel *placeholderOver(QWidget *box, const QString &text)
{
    QLabel *label = makeTokenLabel(text, bodyFont(), tokens::textTertiary(), box);
    // Mouse events pass through the label, so clicking the placeholder reaches what lies beneath
    // it in the box.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The label is placed at 12, 12 in the box and sized to its text once, here.
    label->move(12, 12);
    label->adjustSize();
    return label;
}

} // namespace quillmere::feedbackcomposer
