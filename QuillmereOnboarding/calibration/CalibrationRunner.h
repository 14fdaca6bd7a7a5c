#pragma once

#include <QObject>

namespace quillmere {

// Runs gaze calibrations for whichever screen shows them. The root view owns one for
// its whole life and hands it to each screen it shows.
class CalibrationRunner : public QObject
{
    Q_OBJECT

public:
    explicit CalibrationRunner(QObject *parent = nullptr);
};

} // namespace quillmere
