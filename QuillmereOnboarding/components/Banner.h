#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace quillmere {

class SymbolLabel;

// A page's outcome message on a card as wide as its text: a symbol, then the message,
// selectable, wrapping at `textMaxWidth` or where the page is narrower.
class Banner : public QWidget
{
    Q_OBJECT

public:
    Banner(const QString &symbol, const QColor &symbolColor, int textMaxWidth, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QString symbol() const;
    // Shows `symbol` in `symbolColor`; the symbol shown already stays as it is.
    void setSymbol(const QString &symbol, const QColor &symbolColor);
    // Caps the message at `lines` lines.
    void setMaximumLines(int lines);
    // The space kept around the card within the page.
    void setOuterMargins(const QMargins &margins);

private:
    QHBoxLayout *m_outer;
    QHBoxLayout *m_row;
    SymbolLabel *m_symbol;
    QLabel *m_text;
};

} // namespace quillmere
