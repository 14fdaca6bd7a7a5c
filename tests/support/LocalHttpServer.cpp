/*
 * Serves HTTP on the loopback address for tests. Each accepted socket gets a Connection slot found
 * by its index, and read() buffers bytes until the headers and the declared body have arrived. It
 * then records the request and, while answering is on, replies at once or after a delay; requests
 * held back can be answered later through answerWaiting(). A reply either carries the whole body
 * and closes, or promises a huge length and then streams or trickles filler.
 */
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace quillmere::testing {

LocalHttpServer::LocalHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::listen()
{
    // Port 0 lets the system pick a free port, which url() reads back through serverPort(), so
    // listen() comes before url().
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl LocalHttpServer::url(const QString &path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_server->serverPort());
    url.setPath(path);
    return url;
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    QList<Request> complete;
    // Connections still waiting for their headers or body are left out.
    for (const Connection &connection : m_connections) {
        if (connection.complete)
            complete.append(connection.request);
    }
    return complete;
}

void LocalHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // Connections are only ever appended, so an index stays valid for the lambdas below, where
        // a reference into the list could be invalidated when the list grows.
        const int index = int(m_connections.size());
        m_connections.append({socket, {}, false, false, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, index] { read(index); });
        connect(socket, &QTcpSocket::disconnected, this, [this, index] {
            // A client that disconnects before a reply was started counts as closed by the client.
            if (!m_connections[index].answered)
                ++m_closedByClient;
        });
        // Bytes may already be waiting before readyRead was connected, so they are read at once.
        read(index);
    }
}

void LocalHttpServer::read(int index)
{
    Connection &connection = m_connections[index];
    connection.buffer += connection.socket->readAll();
    if (connection.complete)
        return;
    // The body starts four bytes past this point: with headers ending at 40 and a Content-Length
    // of 10, the buffer needs at least 54 bytes.
    const qsizetype headerEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = connection.buffer.left(headerEnd).split('\n');
    Request request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Header names are lowercased, so the content-length lookup below matches however the
        // client spelled it.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // A request with no Content-Length is taken as having an empty body.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (connection.buffer.size() - (headerEnd + 4) < length)
        return;
    request.body = connection.buffer.mid(headerEnd + 4, length);
    connection.request = request;
    connection.complete = true;
    if (m_answering) {
        // This is marked before any delay, so answerWaiting() never answers the same request a
        // second time.
        connection.answered = true;
        if (m_delayMs > 0)
            QTimer::singleShot(m_delayMs, connection.socket, [this, index] { answer(index); });
        else
            answer(index);
    }
    emit requestReceived();
}

void LocalHttpServer::answerWaiting()
{
    for (int index = 0; index < int(m_connections.size()); ++index) {
        Connection &connection = m_connections[index];
        if (connection.complete && !connection.answered) {
            connection.answered = true;
            answer(index);
        }
    }
}

void LocalHttpServer::answer(int index)
{
    QTcpSocket *socket = m_connections[index].socket;
    if (m_flow != Flow::whole) {
        // The promised 100000000000 bytes never all arrive, so the client sees no end to the body.
        socket->write("HTTP/1.1 " + QByteArray::number(m_status) +
                      " Status\r\nContent-Length: 100000000000\r\nContent-Type: application/json\r\n" + m_extraHeaders +
                      "Connection: close\r\n\r\n");
        flood(socket);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(m_status) +
                      " Status\r\nContent-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    if (!m_body.isEmpty())
        head += "Content-Type: " + m_contentType + "\r\n";
    socket->write(head + m_extraHeaders + "Connection: close\r\n\r\n" + m_body);
    socket->disconnectFromHost();
}

void LocalHttpServer::flood(QTcpSocket *socket)
{
    if (m_flow == Flow::endless) {
        // Keeps about a megabyte queued; more follows as the client reads it.
        const QByteArray chunk(64 * 1024, ' ');
        const auto refill = [this, socket, chunk] {
            while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 1024 * 1024) {
                socket->write(chunk);
                m_floodedBytes += chunk.size();
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        refill();
        return;
    }
    // Without endless flow, one byte goes out every m_flowIntervalMs. The timer is a child of the
    // socket, so it ends when the socket is deleted.
    auto *timer = new QTimer(socket);
    connect(timer, &QTimer::timeout, socket, [this, socket] {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(" ");
            ++m_floodedBytes;
        }
    });
    timer->start(m_flowIntervalMs);
}

} // namespace quillmere::testing
