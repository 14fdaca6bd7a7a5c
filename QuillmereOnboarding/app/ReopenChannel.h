#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace quillmere {

// A second bare launch while the application runs stands for a Dock reopen: the new
// process hands "reopen" to the running one over a per-user local socket and exits.
class ReopenChannel : public QObject
{
    Q_OBJECT

public:
    explicit ReopenChannel(const QString &name = defaultName(), QObject *parent = nullptr);
    ~ReopenChannel() override;

    static QString defaultName();

    // Sends "reopen" to a running instance; true when one took it.
    bool handToRunningInstance(int timeoutMs = 1000) const;
    // Starts answering later launches; false when another instance already listens.
    bool listen();

signals:
    void reopenRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace quillmere
