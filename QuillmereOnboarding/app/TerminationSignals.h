#pragma once

#include <QObject>

class QSocketNotifier;

namespace quillmere {

// Turns SIGTERM and SIGINT into a signal on the GUI thread, so that they take the same
// orderly quit path as the Quit command. One instance per process.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // Catches both signals from this moment to the end of the process; main() calls it
    // first thing. A signal that arrives before the event loop runs waits in a pipe and
    // is acted on then; one after the loop has ended changes nothing.
    static void install();

    // Calls install() when main() has not.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace quillmere
