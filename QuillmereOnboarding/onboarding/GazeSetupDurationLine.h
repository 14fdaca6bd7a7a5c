#pragma once

#include <QWidget>

namespace quillmere {

class FittedLabel;

// How long calibration takes, behind an info symbol, on at most two lines.
class GazeSetupDurationLine : public QWidget
{
    Q_OBJECT

public:
    explicit GazeSetupDurationLine(QWidget *parent = nullptr);

    void setText(const QString &text);

private:
    FittedLabel *m_text;
};

} // namespace quillmere
