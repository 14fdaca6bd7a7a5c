#include "components/TokenLabel.h"

#include "components/TextLines.h"

#include <algorithm>
#include <tuple>

namespace quillmere {

namespace {

// Everything a plain-text label's size follows from, and which size is asked for.
struct MeasureKey {
    QString text;
    QString font;
    int what = 0;
    int width = 0;
    int alignment = 0;
    bool wordWrap = false;
    int margin = 0;
    int indent = 0;
    int frameWidth = 0;
    QMargins contents;
    int maximumWidth = 0;
    int interaction = 0;
    int policy = 0;
    int dpi = 0;

    auto tied() const
    {
        return std::tie(text, font, what, width, alignment, wordWrap, margin, indent, frameWidth, contents,
                        maximumWidth, interaction, policy, dpi);
    }
    friend bool operator==(const MeasureKey &a, const MeasureKey &b) { return a.tied() == b.tied(); }
    friend size_t qHash(const MeasureKey &key, size_t seed = 0)
    {
        return qHashMulti(seed, key.text, key.font, key.what, key.width, key.alignment, key.maximumWidth);
    }
};

// Qt measures a wrapping label's text anew on every size question: the answers are kept
// for all labels (TextMemo).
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
        return remembered(Measure::heightForWidth, width,
                          [this, width] { return QSize(0, QLabel::heightForWidth(width)); })
            .height();
    }

private:
    enum class Measure { sizeHint, minimumSizeHint, heightForWidth };

    template<typename Compute>
    QSize remembered(Measure what, int width, Compute compute) const
    {
        // Rich text and pictures are measured by Qt every time.
        if (textFormat() != Qt::PlainText || !pixmap().isNull())
            return compute();
        ensurePolished();
        const QSizePolicy sizes = sizePolicy();
        MeasureKey key{text(),
                       font().key(),
                       int(what),
                       width,
                       int(alignment()),
                       wordWrap(),
                       margin(),
                       indent(),
                       frameWidth(),
                       contentsMargins(),
                       maximumWidth(),
                       int(textInteractionFlags()),
                       int(sizes.horizontalPolicy()) << 8 | int(sizes.verticalPolicy()),
                       logicalDpiY()};
        static TextMemo<MeasureKey, QSize> known(4096);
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
        const int width = std::min(fontMetrics().horizontalAdvance(text()) + 2, m_preferredMaxWidth);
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
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace quillmere
