/*
 * Sends HTTP POSTs through a module that HttpModuleLoader loads in the background. HttpClient
 * holds replies in m_waiting until the loader emits finished. It then makes one session, shared by
 * its later replies, and starts each waiting reply, or finishes them unsent if the module failed.
 * Until it is started, an HttpReply answers from its own stored error fields; after that it
 * forwards to the module's reply. Clients share the process-wide loader, or the test replacement.
 */
#include "platform/HttpClient.h"

#include "platform/ModuleDigests.h"
#include "platform/ModuleLoader.h"

#include <atomic>
#include <utility>

namespace quillmere::platform {
namespace {

std::atomic<HttpModuleLoader *> g_override{nullptr};

} // namespace

HttpModuleLoader::HttpModuleLoader() = default;

HttpModuleLoader::HttpModuleLoader(QString modulePath)
    : m_modulePath(std::move(modulePath))
{
}

// The module stays loaded: sessions it made may outlive this object. A load still under
// way is not waited for: it ends on its own thread, and its result is dropped.
HttpModuleLoader::~HttpModuleLoader() = default;

QString HttpModuleLoader::moduleFileName()
{
    return QStringLiteral(QUILLMERE_HTTP_MODULE);
}

HttpModuleLoader &HttpModuleLoader::system()
{
    if (HttpModuleLoader *loader = g_override.load())
        return *loader;
    static HttpModuleLoader instance;
    return instance;
}

void HttpModuleLoader::setSystemForTesting(HttpModuleLoader *loader)
{
    g_override.store(loader);
}

void HttpModuleLoader::load()
{
    // The load runs at most once, and a failure stays.
    if (m_state != State::notLoaded)
        return;
    m_state = State::loading;
    const QString path = m_modulePath.isEmpty() ? moduleBesideExecutable(moduleFileName()) : m_modulePath;
    // Hashing the file, then mapping and relocating Qt Network and its chain, takes
    // milliseconds to tens of them on a loaded machine, and for good when the dynamic
    // loader is stuck: not on the GUI thread, and nothing here waits for it.
    loadCheckedModuleInBackground(path, http_module::kMakeSessionSymbol, module_digests::kHttp, this,
                                  [this](const LoadedModule &module) {
                                      m_makeSession = module.entry;
                                      // The state is set before finished is emitted, so connected
                                      // slots see the final state.
                                      m_state = module.entry ? State::loaded : State::failed;
                                      if (!module.entry)
                                          qWarning("HTTP: %s; nothing can be sent.", qPrintable(module.problem));
                                      emit finished();
                                  });
}

std::unique_ptr<http_module::Session> HttpModuleLoader::makeSession() const
{
    // Returns null until the module is loaded. Each call makes a new session, owned by the caller.
    if (m_state != State::loaded)
        return nullptr;
    return std::unique_ptr<http_module::Session>(reinterpret_cast<http_module::MakeSessionFunction>(m_makeSession)());
}

HttpReply::HttpReply(HttpRequest request, QObject *parent)
    : QObject(parent)
    , m_request(std::move(request))
{
}

HttpReply::~HttpReply() = default;

void HttpReply::start(http_module::Session &session)
{
    // The module's reply reports back through onEvent with this reply as context. The request is
    // dropped once it has been handed over.
    m_reply.reset(session.post(m_request, &HttpReply::onEvent, this));
    m_request = {};
}

void HttpReply::finishUnsent(int error, const QString &text)
{
    // Does nothing once the reply has ended or started, so this path emits finished at most once.
    if (m_ended || m_reply)
        return;
    m_ended = true;
    m_error = error;
    m_errorString = text;
    m_request = {};
    emit finished();
}

void HttpReply::onEvent(void *context, http_module::ReplyEvent event)
{
    auto *reply = static_cast<HttpReply *>(context);
    // Every event other than readyRead is treated as the end.
    if (event == http_module::ReplyEvent::readyRead)
        emit reply->readyRead();
    else
        emit reply->finished();
}

QByteArray HttpReply::read(qint64 maxBytes)
{
    return m_reply ? m_reply->read(maxBytes) : QByteArray();
}

bool HttpReply::isOpen() const
{
    // Before starting, the reply stays open until it is finished unsent.
    return m_reply ? m_reply->isOpen() : !m_ended;
}

void HttpReply::abort()
{
    // Aborting a reply that has not started reports cancellation through finished.
    if (m_reply)
        m_reply->abort();
    else
        finishUnsent(http_module::kOperationCanceledError, QStringLiteral("Operation canceled"));
}

std::optional<int> HttpReply::httpStatus() const
{
    return m_reply ? m_reply->httpStatus() : std::nullopt;
}

int HttpReply::error() const
{
    return m_reply ? m_reply->error() : m_error;
}

QString HttpReply::errorString() const
{
    return m_reply ? m_reply->errorString() : m_errorString;
}

HttpClient::HttpClient(QObject *parent)
    : QObject(parent)
{
}

HttpClient::~HttpClient()
{
    // Every reply goes before the session it came from.
    qDeleteAll(findChildren<HttpReply *>(Qt::FindDirectChildrenOnly));
}

HttpReply *HttpClient::post(HttpRequest request)
{
    auto *reply = new HttpReply(std::move(request), this);
    // The loader is picked and connected on the first post only; a replacement set later does not
    // reach this client.
    if (!m_loader) {
        m_loader = &HttpModuleLoader::system();
        connect(m_loader, &HttpModuleLoader::finished, this, &HttpClient::moduleSettled);
    }
    switch (m_loader->state()) {
    case HttpModuleLoader::State::notLoaded:
    case HttpModuleLoader::State::loading:
        m_waiting.append(reply);
        m_loader->load();
        break;
    case HttpModuleLoader::State::loaded:
        // If replies are already waiting, the new one joins them, so replies start in the order
        // they were posted.
        if (m_waiting.isEmpty()) {
            if (!m_session)
                m_session = m_loader->makeSession();
            reply->start(*m_session);
            break;
        }
        [[fallthrough]];
    case HttpModuleLoader::State::failed:
        // Never from within post(): the caller connects to the reply after it.
        m_waiting.append(reply);
        // A failed module finishes these replies unsent in moduleSettled. A second moduleSettled
        // finds an empty list and does nothing.
        QMetaObject::invokeMethod(this, &HttpClient::moduleSettled, Qt::QueuedConnection);
        break;
    }
    return reply;
}

void HttpClient::moduleSettled()
{
    // The list is taken first, so replies posted from slots during the loop go to a fresh list.
    const QList<QPointer<HttpReply>> waiting = std::exchange(m_waiting, {});
    if (m_loader && m_loader->state() == HttpModuleLoader::State::loaded && !m_session)
        m_session = m_loader->makeSession();
    // A slot connected to finished may delete this client, so it is checked before each reply.
    const QPointer<HttpClient> self(this);
    for (const QPointer<HttpReply> &reply : waiting) {
        if (!self)
            return;
        // Replies deleted or aborted while waiting are skipped.
        if (!reply || reply->m_ended)
            continue;
        if (m_session)
            reply->start(*m_session);
        else {
            reply->m_moduleUnavailable = true;
            reply->finishUnsent(http_module::kUnknownNetworkError,
                                QStringLiteral("The HTTP module is not available, so nothing can be sent."));
        }
    }
}

} // namespace quillmere::platform
