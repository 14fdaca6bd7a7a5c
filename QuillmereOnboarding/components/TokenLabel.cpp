#include "components/TokenLabel.h"

#include <algorithm>

namespace quillmere {

namespace {

class WrappingTokenLabel : public QLabel
{
public:
    WrappingTokenLabel(const QString &text, int preferredMaxWidth, QWidget *parent)
        : QLabel(text, parent)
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
    auto *label = new QLabel(text, parent);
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
