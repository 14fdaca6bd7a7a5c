#pragma once

#include "components/MonitorFrameView.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillmere {

// `static` is a C++ keyword, hence `staticGrid`.
enum class ZoneGridMode { staticGrid, introPreview, calibrationPreview };

// One demonstration window: an application's name, its symbol, and the phrase the intro
// preview types into it.
struct ZoneDemoApp {
    QString name;
    QString icon;
    QString phrase;
};

struct ZoneCellImages;

// The table for 6 or 8 zones, else the 4-zone table.
const QList<ZoneDemoApp> &zoneDemoApps(int zones);
// The order the previews light the zones up in, repeated forever.
QList<int> introZoneOrder(int zones);
QList<int> calibrationZoneOrder(int zones);
// Columns of the two-row grid, or 0 when there is no grid: fewer than two zones, or
// more cells than the count's table has windows for.
int zoneGridColumns(int zones);
// A phrase split at spaces, empty pieces dropped.
QStringList phraseWords(const QString &phrase);

// The colours of the full-screen calibration canvas.
const QColor &calibrationGridLine();
const QColor &calibrationZoneStroke();
const QColor &calibrationRingTrack();

// The delays of the demonstrations, in seconds; tests shorten them.
struct ZoneGridTimings {
    qreal wordInterval = 0.55;
    qreal pauseBefore = 0.3;
    qreal afterLastWord = 0.6;
    qreal zoneDuration = 1.0;
    qreal pulseFade = 0.8;
};

// When, counted from the moment a zone lights up in the intro preview, its phrase of
// `words` words shows 1, 2, ... words, and last when the next zone lights up.
QList<qreal> introStepSchedule(int words, const ZoneGridTimings &timings);

// The gaze zones of a display shown as small mock application windows, one of them lit:
// a static grid, or one of two endless previews inside a monitor or laptop frame (the
// intro types a phrase into each lit window, the calibration preview shows a pulsing
// gaze dot in it). Every delayed step is a timer of this widget: it runs only while the
// widget is shown, and a preview shown again starts its current zone over.
class ZoneGridView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kDefaultPreviewMaxWidth = 460;
    static constexpr qreal kStaticCellWidth = 80;
    static constexpr qreal kStaticMaxWidth = 320;
    static constexpr qreal kStaticCellHeight = 56;
    static constexpr qreal kStaticSpacing = 3;
    static constexpr qreal kPreviewCellWidth = 115;
    static constexpr qreal kPreviewCellHeight = 115;
    static constexpr qreal kPreviewSpacing = 4;

    ZoneGridView(int zones, int activeZone, bool pulse, ZoneGridMode mode,
                 std::optional<qreal> previewMaxWidth = std::nullopt,
                 DeviceFrameStyle frameStyle = DeviceFrameStyle::monitor, ZoneGridTimings timings = {},
                 QWidget *parent = nullptr);
    ~ZoneGridView() override;

    int zones() const { return m_zones; }
    ZoneGridMode mode() const { return m_mode; }
    bool hasGrid() const { return m_columns > 0; }

    // The framed preview's width F, and the laptop's device width (previews only).
    qreal previewFrameWidth() const;
    std::optional<qreal> deviceWidth() const;
    MonitorFrameView *frame() const { return m_frame; }

    // The lit zone: `activeZone` in the static grid, the order's entry in the previews;
    // -1 when none.
    int litZone() const;
    int currentIndex() const { return m_currentIndex; }
    int wordCount() const { return m_wordCount; }
    // The text a cell's dictation row shows (intro preview).
    QString typedText(int zone) const;
    // The lit cell's dot opacity now (static grid with pulse) and the gaze dot's pulse p
    // in [0, 1] from the wall clock (calibration preview).
    qreal staticDotOpacity() const;
    static qreal gazePulse(qreal secondsSinceReferenceDate);

    bool isStepPending() const { return m_stepTimer.isActive(); }
    bool isFrameTimerActive() const { return m_frameTimer.isActive(); }

    // Paints one cell grid into `rect` (what the widget or its frame content draws).
    void paintCells(QPainter &painter, const QRectF &rect) const;
    // Where `zone`'s cell lies in a grid painted into `rect`; empty when it has none.
    QRectF cellRect(const QRectF &rect, int zone) const;

    QSize sizeHint() const override;

signals:
    void stepped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void start();
    void stop();
    void runIntroStep();
    void scheduleIntroTimer();
    void onStepTimer();
    void advance();
    // Repaints `zone`'s cell in the preview frame, or only its dictation line.
    void updateCell(int zone, bool dictationOnly);
    const QList<int> &order() const { return m_order; }
    QString phraseOf(int zone) const;
    // The first `words` words of `zone`'s phrase.
    QString typedWords(int zone, int words) const;

    int m_zones;
    int m_activeZone;
    bool m_pulse;
    ZoneGridMode m_mode;
    std::optional<qreal> m_previewMaxWidth;
    DeviceFrameStyle m_frameStyle;
    ZoneGridTimings m_timings;
    int m_columns;
    QList<int> m_order;
    int m_currentIndex = 0;
    int m_wordCount = 0;
    QTimer m_stepTimer;
    QTimer m_frameTimer;
    QElapsedTimer m_stepClock;
    QElapsedTimer m_pulseClock;
    MonitorFrameView *m_frame = nullptr;
    std::unique_ptr<ZoneCellImages> m_cellImages;
};

} // namespace quillmere
