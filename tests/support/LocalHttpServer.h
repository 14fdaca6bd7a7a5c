#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace quillmere::testing {

// A small HTTP/1.1 server on 127.0.0.1 for network tests. It records every complete
// request and answers each with the status and body set (closing the connection),
// after the delay set, or never.
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit LocalHttpServer(QObject *parent = nullptr);
    ~LocalHttpServer() override;

    bool listen();
    QUrl url(const QString &path) const;

    void setStatus(int status) { m_status = status; }
    void setAnswering(bool answering) { m_answering = answering; }
    void setReplyBody(const QByteArray &body, const QByteArray &contentType = "application/json")
    {
        m_body = body;
        m_contentType = contentType;
    }
    // Header lines added to every answer, each ending in "\r\n" (a redirect's Location).
    void setExtraHeaders(const QByteArray &lines) { m_extraHeaders = lines; }
    // Answers this long after the request is complete.
    void setReplyDelay(int milliseconds) { m_delayMs = milliseconds; }
    // How the reply body is sent: whole, or as a hostile service would after a head that
    // promises gigabytes: as fast as the client takes it, or one byte per interval, for
    // as long as the client stays.
    enum class Flow { whole, endless, trickle };
    void setFlow(Flow flow, int intervalMs = 0)
    {
        m_flow = flow;
        m_flowIntervalMs = intervalMs;
    }
    // Body bytes sent by the endless and trickling flows.
    qint64 floodedBytes() const { return m_floodedBytes; }
    // Answers, now, every complete request left unanswered while not answering.
    void answerWaiting();

    // Complete requests, in the order their connections were accepted (one request per
    // connection, since every answer closes it).
    QList<Request> requests() const;
    int acceptedConnections() const { return int(m_connections.size()); }
    int connectionsClosedByClient() const { return m_closedByClient; }

signals:
    void requestReceived();

private:
    struct Connection {
        QTcpSocket *socket = nullptr;
        QByteArray buffer;
        bool complete = false;
        bool answered = false;
        Request request;
    };
    void accept();
    void read(int index);
    void answer(int index);
    void flood(QTcpSocket *socket);

    QTcpServer *m_server;
    QList<Connection> m_connections;
    int m_status = 200;
    bool m_answering = true;
    QByteArray m_body;
    QByteArray m_contentType;
    QByteArray m_extraHeaders;
    int m_delayMs = 0;
    Flow m_flow = Flow::whole;
    int m_flowIntervalMs = 0;
    qint64 m_floodedBytes = 0;
    int m_closedByClient = 0;
};

} // namespace quillmere::testing
