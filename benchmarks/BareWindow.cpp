// The floor the start-up benchmark measures the application against: a bare Qt window
// of the settings window's size, with nothing in it. Like the application, it quits
// through its event loop on SIGTERM, so that the whole command's floor includes an
// ordinary exit.
#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};

extern "C" void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        struct sigaction action {
        };
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
    }
    QWidget window;
    window.resize(760, 520);
    window.show();
    return app.exec();
}
