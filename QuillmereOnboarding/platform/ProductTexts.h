#pragma once

#include <QString>

#include <span>

// The product's texts that name the Mac, its file manager, its settings or its modifier
// keys, each beside the words used on Linux. A text is taken in this platform's words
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
// the Mac's nouns and key symbols in this platform's words.
QString inThisPlatformsWords(const QString &text);

} // namespace quillmere::platform
