// The HTTP module: QNetworkAccessManager behind the plain interface of HttpModule.h. Qt
// Network and its chain (TLS, proxies, Kerberos) load with it, at the first request.
#include "platform/HttpModule.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>

namespace {

using namespace quillmere::platform::http_module;

static_assert(kTimeoutError == QNetworkReply::TimeoutError);
static_assert(kOperationCanceledError == QNetworkReply::OperationCanceledError);
static_assert(kUnknownNetworkError == QNetworkReply::UnknownNetworkError);
static_assert(kUnknownContentError == QNetworkReply::UnknownContentError);
static_assert(kFirstReplyErrorCode == QNetworkReply::ContentAccessDenied - 1);

class NetworkReply final : public Reply
{
public:
    NetworkReply(QNetworkReply *reply, ReplyEventCallback callback, void *context)
        : m_reply(reply)
    {
        QObject::connect(reply, &QNetworkReply::readyRead, &m_receiver,
                         [callback, context] { callback(context, ReplyEvent::readyRead); });
        QObject::connect(reply, &QNetworkReply::finished, &m_receiver,
                         [callback, context] { callback(context, ReplyEvent::finished); });
    }

    ~NetworkReply() override
    {
        if (!m_reply)
            return;
        m_reply->disconnect(&m_receiver);
        m_reply->abort();
        // This may run from within one of the reply's own signals.
        m_reply->deleteLater();
    }

    QByteArray read(qint64 maxBytes) override { return m_reply ? m_reply->read(maxBytes) : QByteArray(); }
    bool isOpen() const override { return m_reply && m_reply->isOpen(); }
    void abort() override
    {
        if (m_reply)
            m_reply->abort();
    }
    std::optional<int> httpStatus() const override
    {
        const QVariant status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
        return status.isValid() ? std::optional<int>(status.toInt()) : std::nullopt;
    }
    int error() const override { return m_reply ? int(m_reply->error()) : kOperationCanceledError; }
    QString errorString() const override { return m_reply ? m_reply->errorString() : QString(); }

private:
    // Gone with its manager when the session ends first.
    QPointer<QNetworkReply> m_reply;
    // The context of the connections to the reply.
    QObject m_receiver;
};

class NetworkSession final : public Session
{
public:
    Reply *post(const Request &request, ReplyEventCallback callback, void *context) override
    {
        QNetworkRequest network(request.url);
        for (const auto &[name, value] : request.headers)
            network.setRawHeader(name, value);
        network.setTransferTimeout(request.transferTimeoutMs);
        if (!request.followsRedirects)
            network.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = m_network.post(network, request.body);
        if (request.readBufferBytes > 0) {
            // Without a bound the network thread reads a flooding reply ahead into memory
            // far faster than it is taken. It hears of the bound only once the request has
            // started there, which happens in a queued step: a queued call made now comes
            // after it.
            reply->setReadBufferSize(request.readBufferBytes);
            QMetaObject::invokeMethod(
                reply, [reply, bytes = request.readBufferBytes] { reply->setReadBufferSize(bytes); },
                Qt::QueuedConnection);
        }
        return new NetworkReply(reply, callback, context);
    }

private:
    QNetworkAccessManager m_network;
};

} // namespace

extern "C" Q_DECL_EXPORT Session *quillmere_make_http_session()
{
    return new NetworkSession;
}
