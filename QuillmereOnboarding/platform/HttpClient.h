#pragma once

#include "platform/HttpModule.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace quillmere::platform {

using HttpRequest = http_module::Request;

// Loads the HTTP module (libquillmere-http.so: Qt Network behind HttpModule.h) on a
// worker thread when it is first needed, so that Qt Network and its chain are mapped
// neither before `main` nor on the GUI thread. Only the module file built with this
// executable (the same digest), in the executable's own folder, is loaded; without it
// nothing can be sent. Lives on the GUI thread.
class HttpModuleLoader : public QObject
{
    Q_OBJECT

public:
    enum class State { notLoaded, loading, loaded, failed };

    // The module of a fixed name in the running executable's own folder.
    HttpModuleLoader();
    // The module at `modulePath`, for tests.
    explicit HttpModuleLoader(QString modulePath);
    ~HttpModuleLoader() override;

    static QString moduleFileName();
    // The loader every client uses; tests may replace it.
    static HttpModuleLoader &system();
    static void setSystemForTesting(HttpModuleLoader *loader);

    State state() const { return m_state; }
    // Starts the load once; `finished` follows on this thread. A failure is reported once
    // and stays.
    void load();
    // A new session of the loaded module; null unless loaded.
    std::unique_ptr<http_module::Session> makeSession() const;

signals:
    void finished();

private:
    QString m_modulePath;
    State m_state = State::notLoaded;
    QFunctionPointer m_makeSession = nullptr;
};

// One request: a POST made through an HttpClient. Its signals come on the GUI thread,
// never from within post(); `finished` once, and at once from within abort().
class HttpReply : public QObject
{
    Q_OBJECT

public:
    ~HttpReply() override;

    QByteArray read(qint64 maxBytes);
    bool isOpen() const;
    void abort();
    std::optional<int> httpStatus() const;
    // One of http_module's codes (Qt Network's numbers); an HTTP error reply is
    // http_module::kFirstReplyErrorCode or above.
    int error() const;
    QString errorString() const;
    // Never sent because the HTTP module could not be loaded: nothing can be sent from
    // this install.
    bool moduleUnavailable() const { return m_moduleUnavailable; }

signals:
    void readyRead();
    void finished();

private:
    friend class HttpClient;
    HttpReply(HttpRequest request, QObject *parent);
    void start(http_module::Session &session);
    // Ends a reply that was never sent.
    void finishUnsent(int error, const QString &text);
    static void onEvent(void *context, http_module::ReplyEvent event);

    HttpRequest m_request;
    std::unique_ptr<http_module::Reply> m_reply;
    bool m_ended = false;
    bool m_moduleUnavailable = false;
    int m_error = http_module::kNoError;
    QString m_errorString;
};

// Posts requests through the HTTP module: one per owner, each with its own connections.
// A request made before the module is loaded waits for it and then leaves in order;
// without the module every request fails with http_module::kUnknownNetworkError.
// Replies are children of the client and end with it.
class HttpClient : public QObject
{
    Q_OBJECT

public:
    explicit HttpClient(QObject *parent = nullptr);
    ~HttpClient() override;

    HttpReply *post(HttpRequest request);

private:
    void moduleSettled();

    QPointer<HttpModuleLoader> m_loader;
    std::unique_ptr<http_module::Session> m_session;
    QList<QPointer<HttpReply>> m_waiting;
};

} // namespace quillmere::platform
