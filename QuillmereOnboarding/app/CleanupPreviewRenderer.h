#pragma once

#include "runtime_files/WhisperRuntimeState.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace quillmere {

// The one-shot renderer of the writing-cleanup card: draws the card in a fixture state
// chosen on the command line into the PNG named after "--render-cleanup-preview" and
// returns the process's exit status (0 written, 1 render, write or activation failure,
// 2 no output path). It touches no shared file.
int renderCleanupPreview(const QStringList &arguments);

// The content width in points from the text after "--width": the whole text must be a
// number in the C locale (no surrounding white space), else 480; clamped to 320–800,
// NaN to 320.
double cleanupPreviewWidth(const std::optional<QString> &text);

// What the card is fed for a "--state" value.
struct CleanupPreviewFixture {
    bool switchOn = false;
    bool isRuntimeLive = true;
    std::optional<WritingCleanupStatus> status;
};
CleanupPreviewFixture cleanupPreviewFixture(const QString &state);

// The stacked content: with "--context" the on-demand performance section, then the
// cleanup header and the card (fed from the fixture, "--mode" and "--policy").
QWidget *cleanupPreviewContent(const QStringList &arguments, const CleanupPreviewFixture &fixture);

// The padded content on the card fill, fixed to the "--width" and its fitting height.
QWidget *cleanupPreviewRoot(const QStringList &arguments);
// The root drawn at twice its size in pixels; a null image when it cannot be made.
QImage drawCleanupPreview(QWidget *root);

// The frameless window an "--active" render is drawn in; one of our own so that it can
// take the keyboard focus like any window.
class CleanupPreviewWindow : public QWidget
{
    Q_OBJECT

public:
    explicit CleanupPreviewWindow(QWidget *content);
};

} // namespace quillmere
