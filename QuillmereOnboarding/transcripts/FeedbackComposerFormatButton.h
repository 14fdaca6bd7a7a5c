#pragma once

#include "components/ClickableSurface.h"

#include <QFont>
#include <QString>

namespace quillmere::feedbackcomposer {

// One button of the format bar: symbol and title on a faint rounded box.
class FormatButton : public ClickableSurface
{
public:
    FormatButton(const QString &symbol, const QString &title, const QString &tooltip, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QFont m_font;
};

} // namespace quillmere::feedbackcomposer
