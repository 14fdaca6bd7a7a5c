#pragma once

#include "components/SettingsCardSurface.h"

#include <QList>
#include <QStringList>

class QLabel;

namespace quillmere {

// The "Usage" card: words, windows, commands and the time saved, with rules between them.
class UsageCard : public SettingsCardSurface
{
    Q_OBJECT

public:
    explicit UsageCard(QWidget *parent = nullptr);

    // The four figures, in that order.
    void setFigures(const QStringList &figures);
    QStringList figures() const;

private:
    QList<QLabel *> m_figures;
};

} // namespace quillmere
