#pragma once

// What the HTTP module (NetworkHttp.cpp) and the application share. Plain virtual calls
// and a callback: no Qt meta-object crosses the boundary, so the module needs none of the
// application's symbols, and nothing of Qt Network shows here.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmere::platform::http_module {

// One POST.
struct Request {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Silence after which the request fails with kTimeoutError; 0: none.
    int transferTimeoutMs = 0;
    // False: a 3xx reply is the answer, no redirect is followed.
    bool followsRedirects = true;
    // What the network stack may read ahead of the reader; 0: no bound.
    qint64 readBufferBytes = 0;
};

// The transport error codes the application tells apart, as Qt Network numbers them.
inline constexpr int kNoError = 0;
inline constexpr int kTimeoutError = 4;
inline constexpr int kOperationCanceledError = 5;
inline constexpr int kUnknownNetworkError = 99;
inline constexpr int kUnknownContentError = 299;
// Codes from here on are HTTP replies (4xx, 5xx), not transport failures.
inline constexpr int kFirstReplyErrorCode = 200;

enum class ReplyEvent { readyRead, finished };
// Called on the thread that posted, while the reply lives; `finished` once, and at once
// from within abort() when the reply was not finished yet.
using ReplyEventCallback = void (*)(void *context, ReplyEvent event);

// One request under way. Deleting it ends the transfer; no callback comes after.
class Reply
{
public:
    virtual ~Reply() = default;
    virtual QByteArray read(qint64 maxBytes) = 0;
    virtual bool isOpen() const = 0;
    virtual void abort() = 0;
    // The HTTP status, once a reply's header arrived.
    virtual std::optional<int> httpStatus() const = 0;
    virtual int error() const = 0;
    virtual QString errorString() const = 0;
};

// One connection pool and network thread; replies must not outlive it.
class Session
{
public:
    virtual ~Session() = default;
    virtual Reply *post(const Request &request, ReplyEventCallback callback, void *context) = 0;
};

// The module's one entry point: a new session, made on the thread that will use it.
using MakeSessionFunction = Session *(*)();
inline constexpr char kMakeSessionSymbol[] = "quillmere_make_http_session";

} // namespace quillmere::platform::http_module
