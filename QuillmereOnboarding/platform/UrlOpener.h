#pragma once

#include <QList>
#include <QUrl>

#include <functional>

namespace quillmere::platform {

// Opens a URL in the application the desktop chooses for it.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;

    // True when a handler accepted the URL.
    virtual bool openUrl(const QUrl &url) = 0;

    // What revealFiles managed: the files shown selected, only their folder opened, or
    // nothing at all.
    enum class RevealOutcome { revealed, folderOpened, nothingOpened };
    using RevealHandler = std::function<void(RevealOutcome)>;

    // Shows local files selected in the file manager, then calls `done` (when given) on
    // this thread with what happened. This form opens the folder that holds the first of
    // them; the desktop's form asks the file manager first.
    virtual void revealFiles(const QList<QUrl> &files, RevealHandler done = {});

    // Whether system-settings panes can be opened here: a caller offers no button that
    // would open one when they cannot.
    virtual bool opensSystemSettings() const { return true; }

    static UrlOpener &system();
    static void setSystemForTesting(UrlOpener *opener);
};

// QDesktopServices. The system-settings scheme has no handler here: such URLs report
// "not opened" without asking the desktop, so no unrelated handler is started.
class DesktopUrlOpener : public UrlOpener
{
public:
    static constexpr const char *kSystemSettingsScheme = "x-apple.systempreferences";
    bool openUrl(const QUrl &url) override;
    // The file manager's D-Bus "show items" call; without a session bus or a file
    // manager answering it, the containing folder is opened.
    void revealFiles(const QList<QUrl> &files, RevealHandler done = {}) override;
    bool opensSystemSettings() const override { return false; }
};

} // namespace quillmere::platform
