/*
 * Renders the writing-cleanup settings section to a PNG from command-line arguments. --state picks
 * a fixture of the cleanup card's inputs, --width a clamped width, and --context, --mode and
 * --policy add a row or set the card. cleanupPreviewRoot builds a root at that width and its ideal
 * height. renderCleanupPreview then either lays it out unmapped or shows it as an activated
 * frameless window, pumps events, draws it at twice the size and writes it. It returns 0 on
 * success, 2 for a missing path and 1 for any other failure, each failure printing one line to
 * standard error.
 */
#include "app/CleanupPreviewRenderer.h"

#include "components/ClampedTextLabel.h"
#include "components/DesignTokens.h"
#include "components/SectionHeaderView.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/QuillmereAppConfig.h"
#include "services/LaunchOptions.h"
#include "settings/models/KeepModelsReadyRow.h"
#include "settings/models/MenuPillButton.h"
#include "settings/models/ModelsPageRow.h"
#include "settings/models/WritingCleanupCard.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quillmere {

namespace {

// Width bounds in points: a readable width outside them is clamped, an unreadable one gets the
// default.
constexpr double kDefaultWidth = 480;
constexpr double kMinimumWidth = 320;
constexpr double kMaximumWidth = 800;

void printLine(const char *line)
{
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
}

// Lets queued layout, paint and timer events run until the deadline.
void pumpEvents(int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, qMax<qint64>(1, deadline.remainingTime()));
}

} // namespace

double cleanupPreviewWidth(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return kDefaultWidth;
    // Characters outside Latin-1 become "?", which no number contains.
    const QByteArray bytes = text->toLatin1();
    // from_chars reads the C locale's form and skips no white space; it refuses a leading
    // "+", which a decimal number may carry.
    const char *begin = bytes.constData();
    const char *end = begin + bytes.size();
    // A single leading '+' is skipped only when a non-sign follows, so '+500' reads as 500 while
    // '+', '++5' and '+-5' stay refused and give 480; text is non-empty here, so begin points at a
    // byte.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+')
        ++begin;
    double value = 0;
    const auto [rest, error] = std::from_chars(begin, end, value);
    // Any unread rest, such as a leading space or '500px', or a parse error gives the default;
    // '1000' parses and is later clamped to 800.
    if (rest != end || (error != std::errc() && error != std::errc::result_out_of_range))
        return kDefaultWidth;
    // For example '1e999' becomes infinity and clamps to 800, and '1e-999' becomes zero and clamps
    // to 320.
    if (error == std::errc::result_out_of_range) {
        // Still a number, too large or too small for a double: strtod in the C locale
        // gives its infinity or zero.
        static const locale_t cLocale = ::newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
        value = ::strtod_l(begin, nullptr, cLocale);
    }
    // from_chars accepts 'nan', which min and max cannot order, so it is sent to the minimum.
    if (std::isnan(value))
        return kMinimumWidth;
    return std::min(std::max(value, kMinimumWidth), kMaximumWidth);
}

CleanupPreviewFixture cleanupPreviewFixture(const QString &state)
{
    CleanupPreviewFixture fixture;
    // 'off' turns the switch off and 'waiting' marks the runtime as not live; both return with no
    // status.
    fixture.switchOn = state != QLatin1String("off");
    fixture.isRuntimeLive = state != QLatin1String("waiting");
    if (state == QLatin1String("off") || state == QLatin1String("waiting"))
        return fixture;
    const bool stale = state == QLatin1String("stale");
    // Any other state gets a status for this process: 'downloading' at 42 percent, everything else
    // at 100, and 'stale' as a ready status naming a fixed model in place of kWritingCleanupModel.
    WritingCleanupStatus status;
    status.pid = static_cast<qint32>(QCoreApplication::applicationPid());
    status.state = stale ? QStringLiteral("ready") : state;
    status.progress = state == QLatin1String("downloading") ? 42 : 100;
    status.model = stale ? QStringLiteral("qwen3.5-4b") : QString::fromLatin1(kWritingCleanupModel);
    fixture.status = status;
    return fixture;
}

QWidget *cleanupPreviewContent(const QStringList &arguments, const CleanupPreviewFixture &fixture)
{
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);

    // --context adds the keep-models-ready row, with a one-entry menu, above the cleanup section.
    if (hasArgument(arguments, QStringLiteral("--context"))) {
        stack->addWidget(new SectionHeaderView(QStringLiteral("On-Demand Performance")));
        auto *menu = new MenuPillButton(QStringLiteral("Automatic (2 min)"), true, KeepModelsReadyRow::kMenuWidth);
        menu->setAccessibleName(QStringLiteral("Keep models ready"));
        auto *entries = new QMenu(menu);
        entries->addAction(QStringLiteral("Automatic (2 minutes)"));
        menu->setMenu(entries);
        stack->addWidget(modelspage::configurationRow(
            QStringLiteral("memorychip.fill"), QStringLiteral("Keep models ready"),
            modelspage::rowDescriptionLabel(QStringLiteral("Whisper and Q7 stay ready briefly, then release memory.")),
            menu));
        stack->addSpacing(14);
    }

    stack->addWidget(
        new SectionHeaderView(QStringLiteral("Post-transcription Cleanup"), QStringLiteral("Experimental")));

    WritingCleanupCardInputs inputs;
    inputs.cleanupEnabled = fixture.switchOn;
    inputs.status = fixture.status;
    inputs.isRuntimeLive = fixture.isRuntimeLive;
    // On-demand unless --mode is exactly 'continuous'; without --policy the policy follows the
    // switch, 'on' or 'off'.
    inputs.isOnDemand = argumentValue(arguments, QStringLiteral("--mode")) != QStringLiteral("continuous");
    inputs.policy = argumentValue(arguments, QStringLiteral("--policy"))
                        .value_or(fixture.switchOn ? QStringLiteral("on") : QStringLiteral("off"));
    auto *card = new WritingCleanupCard(inputs);
    // The switch in a picture changes nothing: a flip is put straight back.
    QObject::connect(card, &WritingCleanupCard::cleanupEnabledEdited, card,
                     [card] { card->setInputs(card->inputs()); });
    stack->addWidget(card);
    return content;
}

QWidget *cleanupPreviewRoot(const QStringList &arguments)
{
    const QString state = argumentValue(arguments, QStringLiteral("--state")).value_or(QStringLiteral("off"));
    // Whole points: the bitmap is twice the size, rounded toward zero.
    const int width = static_cast<int>(cleanupPreviewWidth(argumentValue(arguments, QStringLiteral("--width"))));

    auto *root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, tokens::cardFill());
    root->setPalette(palette);
    auto *stack = new QVBoxLayout(root);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(4);
    stack->addWidget(cleanupPreviewContent(arguments, cleanupPreviewFixture(state)));

    // The ideal height at the fixed width.
    root->ensurePolished();
    stack->activate();
    // Height-for-width is used when the layout has it; otherwise the size hint's height stands in.
    const int height = stack->hasHeightForWidth() ? stack->totalHeightForWidth(width) : root->sizeHint().height();
    root->setFixedSize(width, height);
    return root;
}

QImage drawCleanupPreview(QWidget *root)
{
    // The device pixel ratio of 2 lets the widget paint in points into twice as many pixels; a
    // size too large to allocate gives a null image, which the caller reports.
    QImage image(root->size() * 2, QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(2);
    // Filled first so any part the widget leaves unpainted shows the card colour rather than
    // uninitialised pixels.
    image.fill(tokens::cardFill());
    root->render(&image);
    return image;
}

CleanupPreviewWindow::CleanupPreviewWindow(QWidget *content)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

int renderCleanupPreview(const QStringList &arguments)
{
    const auto path = argumentValue(arguments, QStringLiteral("--render-cleanup-preview"));
    // An empty path is a missing one, as for --render-preview.
    if (!path || path->isEmpty() || path->startsWith(QLatin1String("--"))) {
        printLine("Provide a PNG output path after --render-cleanup-preview.");
        return 2;
    }
    const bool active = hasArgument(arguments, QStringLiteral("--active"));
    QWidget *root = cleanupPreviewRoot(arguments);
    const int width = root->width();
    const int height = root->height();

    std::unique_ptr<QWidget> window;
    if (active) {
        // Without a display there is no window system to activate anything in.
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            // root has no parent yet, so it is deleted here.
            delete root;
            printLine("Could not activate the isolated native preview.");
            return 1;
        }
        // The window's layout takes root over, so the unique_ptr frees both on every return below.
        window = std::make_unique<CleanupPreviewWindow>(root);
        window->setFixedSize(width, height);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - QPoint(width / 2, height / 2));
        window->show();
        window->raise();
        window->activateWindow();
        pumpEvents(500);
        // Both the application and the window must be active after the 500 ms; otherwise the
        // preview fails rather than being drawn inactive.
        if (QGuiApplication::applicationState() != Qt::ApplicationActive || !window->isActiveWindow()) {
            window->hide();
            printLine("Could not activate the isolated native preview.");
            return 1;
        }
    } else {
        // Without --active, root itself is the window.
        window.reset(root);
        // Laid out and painted, never mapped on any screen.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->move(-10000, -10000);
        window->show();
        pumpEvents(150);
    }

    // root is drawn rather than the window, so both modes give an image of the same size.
    const QImage image = drawCleanupPreview(root);
    window->hide();
    if (image.isNull()) {
        printLine("Could not render cleanup preview.");
        return 1;
    }

    const std::optional<QByteArray> png = fileio::encodePNG(image);
    if (!png) {
        printLine("Could not render cleanup preview.");
        return 1;
    }
    if (!fileio::writeRenderFile(QFileInfo(*path).absoluteFilePath(), *png)) {
        printLine("Could not write cleanup preview.");
        return 1;
    }
    return 0;
}

} // namespace quillmere
