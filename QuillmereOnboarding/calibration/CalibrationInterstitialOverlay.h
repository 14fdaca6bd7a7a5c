#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace quillmere {

// The line under the interstitial's message: a fixed hint for the check between
// screens, else the display's label without surrounding white space; nothing when that
// is empty.
std::optional<QString> interstitialSubtitle(const QString &message, const QString &displayLabel);

// The message shown over everything while the run moves between screens.
class CalibrationInterstitialOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSideMargin = 32;

    CalibrationInterstitialOverlay(const QString &message, const QString &displayLabel, QWidget *parent = nullptr);

    void setTexts(const QString &message, const QString &displayLabel);
    QString message() const;
    std::optional<QString> subtitle() const;
    QLabel *messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_message = nullptr;
    QLabel *m_subtitle = nullptr;
};

} // namespace quillmere
