#pragma once

#include <QWidget>

namespace quillmere {

// The top of the gaze setup step: the logo beside the title and subtitle.
class GazeSetupHeader : public QWidget
{
    Q_OBJECT

public:
    explicit GazeSetupHeader(QWidget *parent = nullptr);
};

} // namespace quillmere
