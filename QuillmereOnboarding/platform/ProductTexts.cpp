/*
 * Keeps each product text in a Mac form and a Linux form, in one constant table indexed by the
 * ProductText value. productText chooses the form when the code is compiled. Compile-time checks
 * make row i hold enumerator i and tie the table's size to the last enumerator, so a lookup is a
 * direct index with no search. inThisPlatformsWords handles texts from outside the table by
 * replacing nouns one after another; on macOS it returns the text as it came.
 */
#include "platform/ProductTexts.h"

#include <QList>

#include <array>
#include <utility>

namespace quillmere::platform {
namespace {

using enum ProductText;

// The size is deduced from the rows. The views point at string literals, which live for the whole
// program, so they stay valid.
constexpr std::array kTable{
    ProductTextForms{commandKey, u"\u2318", u"Super"},
    ProductTextForms{optionKey, u"\u2325", u"Alt"},
    ProductTextForms{controlKey, u"\u2303", u"Ctrl"},
    ProductTextForms{shiftKey, u"\u21E7", u"Shift"},
    ProductTextForms{holdStepTitle, u"Press Right \u2318", u"Press Right Super"},
    ProductTextForms{holdCaptureError, u"Use Cmd, Ctrl, Option, or Shift here.",
                     u"Use Super, Ctrl, Alt, or Shift here."},
    ProductTextForms{functionKeyError, u"Use Cmd or Ctrl with another key.", u"Use Super or Ctrl with another key."},
    ProductTextForms{toggleCaptureError, u"Use Cmd or Ctrl with a key like K, 4, comma, or an arrow.",
                     u"Use Super or Ctrl with a key like K, 4, comma, or an arrow."},
    ProductTextForms{shortcutNeedsModifier, u"Use Cmd or Ctrl plus another key.",
                     u"Use Super or Ctrl plus another key."},
    ProductTextForms{microphoneReason, u"Turn speech to text on your Mac", u"Turn speech to text on your computer"},
    ProductTextForms{monitorsMirrorSettings,
                     u"Select each monitor you want to control. Positions mirror macOS Displays.",
                     u"Select each monitor you want to control. Positions mirror the display settings."},
    ProductTextForms{loginPromptDetail, u"Launch Quillmere automatically when you log into your Mac.",
                     u"Launch Quillmere automatically when you log into your computer."},
    ProductTextForms{loginPromptUnavailable, u"Available once Quillmere.app is installed.",
                     u"Available once Quillmere is installed."},
    ProductTextForms{displaysMatchSettings,
                     u"Matches macOS Display Settings. Recalibrate after moving or reconnecting a monitor.",
                     u"Matches the display settings. Recalibrate after moving or reconnecting a monitor."},
    ProductTextForms{modelReady, u"Ready on this Mac", u"Ready on this computer"},
    ProductTextForms{
        keepReadyDetail,
        u"In %1 mode, Whisper and Q7 stay ready briefly, then release memory. Automatic adapts to this Mac.",
        u"In %1 mode, Whisper and Q7 stay ready briefly, then release memory. Automatic adapts to this "
        u"computer."},
    ProductTextForms{loginItemDetail, u"Start Quillmere when your Mac logs in",
                     u"Start Quillmere when your computer logs in"},
    ProductTextForms{loginItemUnavailable, u"Available when Quillmere.app is installed",
                     u"Available when Quillmere is installed"},
    ProductTextForms{builtInReleaseNote, u"Quillmere is available on macOS with local gaze-to-text and calibration.",
                     u"Quillmere is available on Linux with local gaze-to-text and calibration."},
    ProductTextForms{vocabularyLearningDetail,
                     u"Correct words after dictation and Quillmere learns your preferred spelling. Everything stays "
                     u"on this Mac.",
                     u"Correct words after dictation and Quillmere learns your preferred spelling. Everything stays "
                     u"on this computer."},
    ProductTextForms{localCopyRevealed, u"Saved a local feedback copy and revealed it in Finder.",
                     u"Saved a local feedback copy and revealed it in the file manager."},
    ProductTextForms{localCopyWithoutClipRevealed,
                     u"Saved a local feedback copy without the audio clip, which couldn\u2019t be read, and revealed "
                     u"it in Finder.",
                     u"Saved a local feedback copy without the audio clip, which couldn\u2019t be read, and revealed "
                     u"it in the file manager."},
    ProductTextForms{windowArrangementHint,
                     u"Set only the shortcuts you want. Every action is also available from the menu bar \u2192 "
                     u"Arrange Window.",
                     u"Set only the shortcuts you want."},
    ProductTextForms{accelerationDetail,
                     u"On makes transcription 2\u00d7 faster. It downloads about 1.2 GB of acceleration files "
                     u"without meaningfully increasing memory use.",
                     u"Linux offers no speech-model acceleration: transcription runs the same either way."},
};

// A row's place is its text's value, so a text is found without a search.
constexpr bool rowsInOrder()
{
    for (std::size_t i = 0; i < kTable.size(); ++i) {
        // Fails if any row is out of enumeration order, or if a row is missing in the middle.
        if (std::size_t(kTable[i].text) != i)
            return false;
    }
    return true;
}
static_assert(rowsInOrder());
// Makes accelerationDetail the last row. A new enumerator added after it needs this check to name
// the new last one.
static_assert(std::size_t(accelerationDetail) + 1 == kTable.size());

} // namespace

std::span<const ProductTextForms> productTextTable()
{
    // The span views the static table, so it never dangles.
    return kTable;
}

QString productText(ProductText text)
{
    // There is no bounds check: `text` must be a declared enumerator, which the checks above give
    // a row.
    const ProductTextForms &row = kTable[std::size_t(text)];
#ifdef Q_OS_MACOS
    return row.mac.toString();
#else
    // toString copies the view into an owned QString.
    return row.onLinux.toString();
#endif
}

QString inThisPlatformsWords(const QString &text)
{
#ifdef Q_OS_MACOS
    return text;
#else
    // Longer nouns first, so "macOS Display Settings" is not taken apart by a shorter one.
    static const QList<std::pair<QString, QString>> nouns{
        {QStringLiteral("Cmd, Ctrl, Option, or Shift"), QStringLiteral("Super, Ctrl, Alt, or Shift")},
        {QStringLiteral("macOS Display Settings"), QStringLiteral("the display settings")},
        {QStringLiteral("macOS Displays"), QStringLiteral("the display settings")},
        {QStringLiteral("Quillmere.app"), QStringLiteral("Quillmere")},
        {QStringLiteral("on macOS"), QStringLiteral("on Linux")},
        {QStringLiteral("Finder"), QStringLiteral("the file manager")},
        {QStringLiteral("this Mac"), QStringLiteral("this computer")},
        {QStringLiteral("your Mac"), QStringLiteral("your computer")},
        {QStringLiteral("Cmd or Ctrl"), QStringLiteral("Super or Ctrl")},
    };
    QString result = text;
    // Each replacement runs over the result of the ones before it and is case-sensitive.
    for (const auto &[mac, here] : nouns)
        result.replace(mac, here);
    return result;
#endif
}

} // namespace quillmere::platform
