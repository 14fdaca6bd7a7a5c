#pragma once

#include "calibration/CalibrationFailureTexts.h"

#include <QFont>
#include <QWidget>

class QAbstractButton;
class QLabel;

namespace quillmere {

class PrimaryButton;

// The small monospaced capitals above a calibration panel's title.
QFont calibrationEyebrowFont();

// The failure panel of the calibration card: a badge, what went wrong and what to
// check, chosen by the kind of the message (never the message itself), then "Try
// calibration again" and "Back".
class CalibrationFailureStateView : public QWidget
{
    Q_OBJECT

public:
    explicit CalibrationFailureStateView(const QString &message, QWidget *parent = nullptr);

    QString message() const { return m_message; }
    CalibrationFailureKind kind() const { return calibrationFailureKind(m_message); }
    PrimaryButton *retryButton() const { return m_retry; }
    QAbstractButton *backButton() const { return m_back; }
    // Every text the panel shows, top to bottom.
    QStringList shownTexts() const;

signals:
    void retryRequested();
    void backRequested();

private:
    QString m_message;
    PrimaryButton *m_retry;
    QAbstractButton *m_back;
};

} // namespace quillmere
