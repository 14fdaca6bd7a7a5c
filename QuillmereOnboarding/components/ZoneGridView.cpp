/*
 * Holds the demonstration-window tables, the zone orders, the grid geometry and the word schedule,
 * and the ZoneGridView widget built on them. The static grid is painted centred in paintEvent. A
 * preview instead builds a MonitorFrameView whose ZoneCellsContent calls paintCells. showEvent
 * starts the timers and hideEvent stops them. m_stepTimer drives onStepTimer, which moves
 * m_currentIndex through m_order and, in the intro, m_wordCount through the lit phrase, while
 * m_frameTimer repaints the pulse. Each step repaints only the changed cell or dictation span
 * through updateCell, then emits stepped.
 */
#include "components/ZoneGridView.h"

#include "components/DesignTokens.h"
#include "components/ZoneCellPainting.h"
#include "components/ZoneCellsContent.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace quillmere {

namespace {

using tokens::withOpacity;

constexpr int kFrameIntervalMs = 16;              // about one display frame
constexpr qint64 kReferenceDateEpoch = 978307200; // 2001-01-01 00:00:00 UTC

ZoneDemoApp app(const char *name, const char *icon, const char *phrase)
{
    return {QString::fromUtf8(name), QString::fromUtf8(icon), QString::fromUtf8(phrase)};
}

QList<int> ascending(int zones)
{
    QList<int> order;
    for (int i = 0; i < zones; ++i)
        order << i;
    return order;
}

} // namespace

// The tables are built once, on the first call; six extends four with two rows, and eight is a
// list of its own.
const QList<ZoneDemoApp> &zoneDemoApps(int zones)
{
    static const QList<ZoneDemoApp> four = {
        app("Terminal", "terminal", "run deploy…"),
        app("Slack", "bubble.left.and.bubble.right", "reply here…"),
        app("VS Code", "curlybraces", "fix the bug…"),
        app("Safari", "globe", "search docs…"),
    };
    static const QList<ZoneDemoApp> six = four + QList<ZoneDemoApp>{
                                                     app("Notes", "note.text", "take a note…"),
                                                     app("Mail", "envelope", "send update…"),
                                                 };
    static const QList<ZoneDemoApp> eight = {
        app("Codex", "terminal", "build an API"),
        app("Claude Code", "chevron.left.forwardslash.chevron.right", "fix the bug"),
        app("Slack", "number", "fixed the bug"),
        app("ChatGPT", "bubble.left.fill", "explain this"),
        app("Codex", "terminal", "run the tests"),
        app("Claude Code", "chevron.left.forwardslash.chevron.right", "refactor this"),
        app("Notion", "doc.text", "write a brief"),
        app("Perplexity", "magnifyingglass", "buy a Mac mini"),
    };
    // Any count other than 6 or 8 gets the four-row table, which is why zoneGridColumns checks the
    // table's size.
    return zones == 6 ? six : zones == 8 ? eight : four;
}

// The 6- and 8-zone lists here and in calibrationZoneOrder each hold every zone exactly once;
// other counts go in index order.
QList<int> introZoneOrder(int zones)
{
    if (zones == 6)
        return {0, 4, 2, 3, 1, 5};
    if (zones == 8)
        return {0, 5, 2, 7, 1, 6, 3, 4};
    return ascending(zones);
}

QList<int> calibrationZoneOrder(int zones)
{
    if (zones == 6)
        return {0, 5, 2, 3, 1, 4};
    if (zones == 8)
        return {0, 7, 3, 4, 1, 6, 2, 5};
    return ascending(zones);
}

int zoneGridColumns(int zones)
{
    const int columns = zones / 2;
    // Every cell of the two rows needs a table row: 7 zones give 3 columns, but the four-row table
    // has only 4 windows, so the result is 0; 5 zones give 2 columns and 4 cells.
    if (columns < 1 || 2 * columns > zoneDemoApps(zones).size())
        return 0;
    return columns;
}

QStringList phraseWords(const QString &phrase)
{
    // "fix the bug…" gives three words; runs of spaces add no empty words.
    return phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// One deadline per word, then one more for moving on, so the list is never empty. With the
// defaults and 3 words: 0.85, 1.4, 1.95, then 2.55; zero or negative words give just 0.9.
QList<qreal> introStepSchedule(int words, const ZoneGridTimings &t)
{
    QList<qreal> schedule;
    for (int i = 1; i <= words; ++i)
        schedule << t.pauseBefore + t.wordInterval * i;
    schedule << t.pauseBefore + t.wordInterval * std::max(words, 0) + t.afterLastWord;
    return schedule;
}

const QColor &calibrationGridLine()
{
    static const QColor value = QColor::fromRgbF(0.086f, 0.086f, 0.086f, 1.0f);
    return value;
}

const QColor &calibrationZoneStroke()
{
    static const QColor value = withOpacity(tokens::textTertiary(), 0.35);
    return value;
}

const QColor &calibrationRingTrack()
{
    static const QColor value = QColor::fromRgbF(0.137f, 0.137f, 0.137f, 1.0f);
    return value;
}

ZoneGridView::ZoneGridView(int zones, int activeZone, bool pulse, ZoneGridMode mode,
                           std::optional<qreal> previewMaxWidth, DeviceFrameStyle frameStyle, ZoneGridTimings timings,
                           QWidget *parent)
    : QWidget(parent)
    , m_zones(zones)
    , m_activeZone(activeZone)
    , m_pulse(pulse)
    , m_mode(mode)
    , m_previewMaxWidth(previewMaxWidth)
    , m_frameStyle(frameStyle)
    , m_timings(timings)
    , m_columns(zoneGridColumns(zones))
    , m_cellImages(std::make_unique<ZoneCellImages>())
{
    // A non-finite or non-positive maximum is dropped, so previewFrameWidth falls back to
    // kDefaultPreviewMaxWidth.
    if (m_previewMaxWidth && !(std::isfinite(*m_previewMaxWidth) && *m_previewMaxWidth > 0))
        m_previewMaxWidth.reset();
    // The static grid also gets the intro order, but litZone ignores the order in that mode.
    m_order = mode == ZoneGridMode::calibrationPreview ? calibrationZoneOrder(zones) : introZoneOrder(zones);
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &ZoneGridView::onStepTimer);
    m_frameTimer.setInterval(kFrameIntervalMs);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        // The calibration preview's pulse is in its lit cell alone.
        if (m_frame && m_frame->content())
            updateCell(litZone(), false);
        else
            update();
    });

    // Only previews with a grid get a frame; otherwise m_frame stays null and the frame timer
    // falls back to update().
    if (m_mode != ZoneGridMode::staticGrid && hasGrid()) {
        // The whole picture, the frame's shadow and lip included, stays within F: a
        // widget draws nothing outside itself, so the screen is narrowed to make room
        // rather than overflowing the width the caller reserved.
        const qreal f = previewFrameWidth();
        const qreal fitting = MonitorFrameView::screenWidthFitting(m_frameStyle, f);
        // A laptop's screen is the smaller of 0.975·F and what fits; a monitor's screen is what
        // fits F.
        const qreal screenWidth = std::min(deviceWidth().value_or(f), fitting);
        const qreal contentWidth = screenWidth - 2 * MonitorFrameView::kContentPadding;
        auto *content =
            new ZoneCellsContent(QSize(int(contentWidth), int(2 * kPreviewCellHeight + kPreviewSpacing)),
                                 m_mode == ZoneGridMode::introPreview,
                                 [this](QPainter &painter, const QRectF &rect) { paintCells(painter, rect); });
        m_frame = new MonitorFrameView(m_frameStyle, deviceWidth() ? std::optional<qreal>(screenWidth) : std::nullopt,
                                       content, this);
        const QSizeF size = MonitorFrameView::sizeForScreen(m_frameStyle, screenWidth, content->sizeHint().height());
        m_frame->setFixedSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_frame, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

ZoneGridView::~ZoneGridView() = default;

qreal ZoneGridView::previewFrameWidth() const
{
    // Capped by the columns' natural width: 4 zones give min(460, 2·115) = 230, and 8 zones give
    // 460, or 300 if the caller asked for at most 300.
    return std::min(m_previewMaxWidth.value_or(kDefaultPreviewMaxWidth), m_columns * kPreviewCellWidth);
}

std::optional<qreal> ZoneGridView::deviceWidth() const
{
    // Only laptop previews have a device width, 2.5% narrower than F: an F of 460 gives 448.5.
    if (m_mode == ZoneGridMode::staticGrid || m_frameStyle != DeviceFrameStyle::laptop)
        return std::nullopt;
    return previewFrameWidth() * 0.975;
}

int ZoneGridView::litZone() const
{
    if (!hasGrid())
        return -1;
    if (m_mode == ZoneGridMode::staticGrid)
        return m_activeZone >= 0 && m_activeZone < 2 * m_columns ? m_activeZone : -1;
    if (m_order.isEmpty())
        return -1;
    const int zone = m_order.at(m_currentIndex % m_order.size());
    return zone < 2 * m_columns ? zone : -1; // an odd count's last zone has no cell
}

QString ZoneGridView::phraseOf(int zone) const
{
    const auto &apps = zoneDemoApps(m_zones);
    // An out-of-range zone, -1 included, has no phrase, so its schedule is just pauseBefore plus
    // afterLastWord.
    return zone >= 0 && zone < apps.size() ? apps.at(zone).phrase : QString();
}

QString ZoneGridView::typedText(int zone) const
{
    // Only the intro's lit zone shows words; the line of every other cell is empty.
    if (m_mode != ZoneGridMode::introPreview || zone != litZone() || zone < 0)
        return QString();
    return typedWords(zone, m_wordCount);
}

QString ZoneGridView::typedWords(int zone, int words) const
{
    // Clamped below at 0 and cut by mid at the phrase's length: "fix the bug…" with 2 gives "fix
    // the", with 5 the whole phrase, with -1 nothing.
    return phraseWords(phraseOf(zone)).mid(0, std::max(words, 0)).join(QLatin1Char(' '));
}

qreal ZoneGridView::gazePulse(qreal t)
{
    // The period is 1/0.6 ≈ 1.67 s and the range is [0, 1]: t = 0 gives 0.5, t = 5/12 gives 1.
    return std::sin(t * std::numbers::pi * 1.2) * 0.5 + 0.5;
}

qreal ZoneGridView::staticDotOpacity() const
{
    // Full opacity unless start has restarted the pulse clock for a pulsing static grid with a
    // positive fade.
    if (!m_pulse || !m_pulseClock.isValid() || m_timings.pulseFade <= 0)
        return 1.0;
    const qreal fade = m_timings.pulseFade;
    // u climbs from 0 to 1 over one fade and falls back over the next, and the cosine eases it:
    // with a fade of 0.8, 0.4 s gives opacity 0.7 and 0.8 s gives 0.4.
    const qreal phase = std::fmod(m_pulseClock.elapsed() / 1000.0, 2 * fade);
    const qreal u = phase < fade ? phase / fade : 2 - phase / fade;
    const qreal eased = 0.5 - 0.5 * std::cos(std::numbers::pi * u);
    return 1.0 - 0.6 * eased;
}

QSize ZoneGridView::sizeHint() const
{
    if (!hasGrid())
        return QSize(0, 0);
    if (m_frame)
        return m_frame->size();
    // Static: 8 zones give min(4·80, 320) = 320 by 2·56+3 = 115; 6 zones give a width of 240.
    const qreal width = std::min(m_columns * kStaticCellWidth, kStaticMaxWidth);
    return QSize(int(width), int(2 * kStaticCellHeight + kStaticSpacing));
}

void ZoneGridView::paintEvent(QPaintEvent *)
{
    if (m_mode != ZoneGridMode::staticGrid || !hasGrid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF grid = sizeHint();
    paintCells(painter, QRectF(QPointF((width() - grid.width()) / 2, (height() - grid.height()) / 2), grid));
}

void ZoneGridView::paintCells(QPainter &p, const QRectF &rect) const
{
    if (!hasGrid())
        return;
    const bool isStatic = m_mode == ZoneGridMode::staticGrid;
    const auto &apps = zoneDemoApps(m_zones);
    const int lit = litZone();
    // Wall-clock seconds from kReferenceDateEpoch, so the dot's phase does not restart when the
    // preview is hidden and shown.
    const qreal now = QDateTime::currentMSecsSinceEpoch() / 1000.0 - kReferenceDateEpoch;
    const qreal pulse = gazePulse(now);
    const qreal dotOpacity = staticDotOpacity();
    // A step repaints a cell or a line of one: the cells outside it are not drawn at all.
    const QRectF clip = p.hasClipping() ? p.clipBoundingRect() : QRectF();

    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < m_columns; ++col) {
            // Row-major: with 3 columns, row 1 column 0 is zone 3. zoneGridColumns ensures that
            // apps has a row for each zone.
            const int zone = row * m_columns + col;
            const QRectF cell = cellRect(rect, zone);
            // A cell's ink (its stroke's outer half, antialiased) reaches a pixel past it; a
            // band of one cell stops short of its neighbours, 4 apart.
            if (!clip.isNull() && !clip.intersects(cell.adjusted(-1.5, -1.5, 1.5, 1.5)))
                continue;
            const ZoneDemoApp &info = apps.at(zone);
            const bool active = zone == lit;
            const QColor nameColor = active ? tokens::textSecondary() : withOpacity(tokens::textTertiary(), 0.35);
            const QColor iconColor = withOpacity(tokens::textTertiary(), 0.4);
            const ZoneCell zoneCell{cell, info.name, info.icon, active, nameColor, iconColor};
            if (m_mode == ZoneGridMode::introPreview) {
                QString name;
                // The cached image is refused when the painter rotates, shears or has no device;
                // the cell is then drawn directly and its name elided here.
                if (!blitIntroCellArt(p, zoneCell, zone, *m_cellImages, name)) {
                    paintZoneCellBackground(p, cell, active);
                    paintIntroCellArt(p, zoneCell);
                    name = introCellName(zoneCell);
                }
                paintIntroCellWords(p, zoneCell, name, active ? typedText(zone) : QString());
                continue;
            }
            paintZoneCellBackground(p, cell, active);
            if (isStatic)
                paintStaticCell(p, zoneCell, dotOpacity);
            else
                paintCalibrationCell(p, zoneCell, pulse);
        }
    }
}

QRectF ZoneGridView::cellRect(const QRectF &rect, int zone) const
{
    if (!hasGrid() || zone < 0 || zone >= 2 * m_columns)
        return {};
    const bool isStatic = m_mode == ZoneGridMode::staticGrid;
    const qreal spacing = isStatic ? kStaticSpacing : kPreviewSpacing;
    const qreal cellHeight = isStatic ? kStaticCellHeight : kPreviewCellHeight;
    // Columns share the width left after the gaps, and the two rows sit centred about the middle.
    // With a width of 448, 4 columns and a gap of 4, cells are 109 wide and zone 5 starts at x =
    // 113.
    const qreal cellWidth = (rect.width() - spacing * (m_columns - 1)) / m_columns;
    const qreal top = rect.center().y() - cellHeight - spacing / 2;
    const int row = zone / m_columns, col = zone % m_columns;
    return QRectF(rect.left() + col * (cellWidth + spacing), top + row * (cellHeight + spacing), cellWidth, cellHeight);
}

void ZoneGridView::updateCell(int zone, bool dictationOnly)
{
    QWidget *content = m_frame ? m_frame->content() : nullptr;
    if (!content)
        return;
    // Empty for -1 or for a zone beyond the grid, so nothing is repainted.
    const QRectF cell = cellRect(QRectF(content->rect()), zone);
    if (cell.isEmpty())
        return;
    // A word repaints what it changes of the line. Two pixels around for antialiased edges
    // and glyphs reaching past their boxes.
    const QRectF changed =
        dictationOnly ? introTypedChange(cell, typedWords(zone, m_wordCount - 1), typedText(zone)) : cell;
    content->update(changed.toAlignedRect().adjusted(-2, -2, 2, 2));
}

void ZoneGridView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    start();
}

void ZoneGridView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stop();
}

void ZoneGridView::start()
{
    stop();
    if (!hasGrid())
        return;
    switch (m_mode) {
    case ZoneGridMode::staticGrid:
        if (m_pulse && litZone() >= 0) {
            m_pulseClock.restart();
            m_frameTimer.start();
        }
        break;
    case ZoneGridMode::introPreview:
        // m_currentIndex is kept, so an intro shown again restarts its current zone at zero words.
        runIntroStep();
        break;
    case ZoneGridMode::calibrationPreview:
        // The defaults give 1000 ms per zone; the frame timer repaints the lit cell for the dot's
        // pulse.
        m_stepTimer.start(int(std::lround(m_timings.zoneDuration * 1000)));
        m_frameTimer.start();
        break;
    }
}

void ZoneGridView::stop()
{
    m_stepTimer.stop();
    m_frameTimer.stop();
    // Made again when shown: a hidden preview holds no images.
    m_cellImages->entries.clear();
}

void ZoneGridView::runIntroStep()
{
    // m_stepClock is the zero of this zone's schedule; scheduleIntroTimer measures every deadline
    // from here.
    m_wordCount = 0;
    m_stepClock.restart();
    scheduleIntroTimer();
    updateCell(litZone(), false);
    emit stepped();
}

void ZoneGridView::scheduleIntroTimer()
{
    const QList<qreal> schedule = introStepSchedule(int(phraseWords(phraseOf(litZone())).size()), m_timings);
    // The index is clamped to the last deadline; the schedule always has at least one entry.
    const qreal deadline = schedule.at(std::min<qsizetype>(m_wordCount, schedule.size() - 1));
    // Measured against the zone's clock, so a late timeout does not delay later words: if word 1
    // fires at 0.87 s, word 2's deadline of 1.4 s leaves 530 ms.
    const qint64 delay = std::max<qint64>(std::llround(deadline * 1000) - m_stepClock.elapsed(), 0);
    m_stepTimer.start(int(std::min<qint64>(delay, std::numeric_limits<int>::max())));
}

void ZoneGridView::onStepTimer()
{
    if (m_mode == ZoneGridMode::introPreview) {
        const int words = int(phraseWords(phraseOf(litZone())).size());
        if (m_wordCount < words) {
            ++m_wordCount;
            scheduleIntroTimer();
            // Each step of the preview repaints only what it changed: here one more word.
            updateCell(litZone(), true);
            emit stepped();
            return;
        }
        // The old cell is repainted before advance so it loses its highlight and words;
        // runIntroStep then repaints the new one.
        updateCell(litZone(), false);
        advance();
        runIntroStep();
        return;
    }
    // Both the outgoing and the incoming lit cell are repainted, one on each side of the advance
    // that changes litZone.
    updateCell(litZone(), false);
    advance();
    m_stepTimer.start(int(std::lround(m_timings.zoneDuration * 1000)));
    updateCell(litZone(), false);
    emit stepped();
}

void ZoneGridView::advance()
{
    if (!m_order.isEmpty())
        m_currentIndex = (m_currentIndex + 1) % int(m_order.size());
}

} // namespace quillmere
