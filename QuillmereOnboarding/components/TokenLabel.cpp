/*
 * Provides plain-text label factories whose size answers are kept in one process-wide memo.
 * TokenLabel routes sizeHint, minimumSizeHint and heightForWidth through remembered, which keys
 * each answer by the text, font, device and every label setting that affects its size.
 * WrappingTokenLabel turns on word wrap and asks to be as wide as its text, up to a cap, while its
 * height still comes from the memoized heightForWidth. setLabelColor recolours a label through its
 * palette.
 */
#include "components/TokenLabel.h"

#include "components/TextLines.h"

#include <algorithm>

namespace quillmere {

namespace {

// Qt measures a wrapping label's text anew on every size question: the answers are kept
// for all labels, keyed by everything a plain-text label's size follows from.
class TokenLabel : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        return remembered(Measure::sizeHint, 0, [this] { return QLabel::sizeHint(); });
    }
    QSize minimumSizeHint() const override
    {
        return remembered(Measure::minimumSizeHint, 0, [this] { return QLabel::minimumSizeHint(); });
    }
    int heightForWidth(int width) const override
    {
        // The height is wrapped in a QSize so all three measures share one memo type.
        return remembered(Measure::heightForWidth, width,
                          [this, width] { return QSize(0, QLabel::heightForWidth(width)); })
            .height();
    }

private:
    enum class Measure { sizeHint, minimumSizeHint, heightForWidth };

    template<typename Compute>
    QSize remembered(Measure what, int width, Compute compute) const
    {
        // Rich text, pictures and style sheets are measured by Qt every time.
        if (textFormat() != Qt::PlainText || !pixmap().isNull() || testAttribute(Qt::WA_StyleSheet))
            return compute();
        // Polishing first applies the style's font and margins, so the key matches what Qt will
        // measure.
        ensurePolished();
        const QSizePolicy sizes = sizePolicy();
        const QMargins contents = contentsMargins();
        TextMemoKey key(text(), font(), *this);
        key.width = width;
        // flags keeps the three measures apart, since sizeHint and minimumSizeHint both use width
        // 0.
        key.flags = int(what);
        // Each setting that changes a plain label's size is part of the key, so a label changed
        // after an earlier measure gets a fresh answer.
        key.settings = {int(alignment()),
                        int(wordWrap()),
                        margin(),
                        indent(),
                        frameWidth(),
                        contents.left(),
                        contents.top(),
                        contents.right(),
                        contents.bottom(),
                        minimumWidth(),
                        maximumWidth(),
                        int(textInteractionFlags()),
                        int(sizes.horizontalPolicy()),
                        int(sizes.verticalPolicy()),
                        int(sizes.hasHeightForWidth())};
        // One memo serves every TokenLabel, so labels with the same text and settings share
        // answers.
        static TextMemo<QSize> known(4096);
        if (const QSize *size = known.find(key))
            return *size;
        return known.insert(std::move(key), compute());
    }
};

class WrappingTokenLabel : public TokenLabel
{
public:
    WrappingTokenLabel(const QString &text, int preferredMaxWidth, QWidget *parent)
        : TokenLabel(text, parent)
        , m_preferredMaxWidth(preferredMaxWidth)
    {
        setWordWrap(true);
    }

    QSize sizeHint() const override
    {
        // The text's width plus 2, capped: an advance of 300 with a cap of 240 asks for 240, and
        // an advance of 100 asks for 102.
        const int width = std::min(fontMetrics().horizontalAdvance(text()) + 2, m_preferredMaxWidth);
        // The height goes through the memoized heightForWidth of TokenLabel.
        return QSize(width, heightForWidth(width));
    }

    QSize minimumSizeHint() const override
    {
        // Narrow enough for any window; the text wraps instead.
        return QSize(std::min(sizeHint().width(), 80), fontMetrics().lineSpacing());
    }

private:
    int m_preferredMaxWidth;
};

} // namespace

QLabel *makeWrappingTokenLabel(const QString &text, const QFont &font, const QColor &color, int preferredMaxWidth,
                               QWidget *parent)
{
    auto *label = new WrappingTokenLabel(text, preferredMaxWidth, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // The colour is set after the font, through the palette, and not through a style sheet, which
    // would make remembered skip the memo.
    setLabelColor(label, color);
    return label;
}

QLabel *makeTokenLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new TokenLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setLabelColor(label, color);
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    // All three groups are set, so the label keeps its colour when the window is inactive or the
    // label is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace quillmere
