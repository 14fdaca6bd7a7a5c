#pragma once

#include <QString>

#include <span>

// The product's texts that name the Mac, its file manager, its settings, its modifier
// keys, or what only the Mac has (a menu bar menu, speech-model acceleration), each beside
// the words used on Linux. A text is taken in this platform's words
// where it is made; nothing shown is rewritten afterwards.
namespace quillmere::platform {

enum class ProductText {
    // Keys, named as a PC keyboard labels them: the stored "command" is Super and
    // "option" is Alt.
    commandKey,
    optionKey,
    controlKey,
    shiftKey,
    holdStepTitle,
    holdCaptureError,
    functionKeyError,
    toggleCaptureError,
    shortcutNeedsModifier,
    // The computer, its file manager and its display settings.
    microphoneReason,
    monitorsMirrorSettings,
    loginPromptDetail,
    loginPromptUnavailable,
    displaysMatchSettings,
    modelReady,
    keepReadyDetail,
    loginItemDetail,
    loginItemUnavailable,
    builtInReleaseNote,
    vocabularyLearningDetail,
    localCopyRevealed,
    localCopyWithoutClipRevealed,
    // What only the Mac has: the runtime's menu in the menu bar, and the acceleration files
    // (a Linux runtime has neither Core ML nor Metal, and reports no backend).
    windowArrangementHint,
    accelerationDetail,
};

struct ProductTextForms {
    ProductText text;
    QStringView mac;
    QStringView onLinux;
};

// Every product text above, in the order of the enumeration.
std::span<const ProductTextForms> productTextTable();

// `text` in this platform's words.
QString productText(ProductText text);

// A text written for the Mac outside the application (a release manifest's notes), with
// the Mac's nouns in this platform's words. Its key symbols are named as the shortcut
// chips name them (withKeySymbolsNamed, runtime_files/QuillmereShortcutConfig.h).
QString inThisPlatformsWords(const QString &text);

} // namespace quillmere::platform
