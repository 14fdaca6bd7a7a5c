#pragma once

// A telemetry service of the test's own without consent, handed to what the test builds,
// so every event queued with the flag set lands in the pending-events file, where the
// test reads it back in order.

#include "services/DesktopTelemetry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace quillmere::testing {

class TelemetryRecorder
{
public:
    struct Event {
        QString name;
        QJsonObject properties;
    };

    explicit TelemetryRecorder(
        const QUrl &endpoint = QUrl(QStringLiteral("http://127.0.0.1:9/events")),
        std::function<bool()> consent = [] { return false; })
        : m_telemetry(std::make_unique<DesktopTelemetry>(endpoint, std::move(consent)))
    {
        QFile::remove(m_telemetry->pendingEventsURL());
    }
    TelemetryRecorder(const TelemetryRecorder &) = delete;
    TelemetryRecorder &operator=(const TelemetryRecorder &) = delete;

    DesktopTelemetry &telemetry() { return *m_telemetry; }
    // What a screen or manager is handed.
    DesktopTelemetry *service() { return m_telemetry.get(); }

    // The queued events, oldest first, once the file worker has written what was
    // queued so far.
    QList<Event> events() const
    {
        QList<Event> result;
        if (!m_telemetry->waitForQueuedWrites())
            return {{QStringLiteral("queue writes did not finish"), {}}};
        QFile file(m_telemetry->pendingEventsURL());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QJsonArray events = QJsonDocument::fromJson(line).object().value(QStringLiteral("events")).toArray();
            for (const auto &event : events) {
                const QJsonObject object = event.toObject();
                result.append({object.value(QStringLiteral("event")).toString(),
                               object.value(QStringLiteral("properties")).toObject()});
            }
        }
        return result;
    }
    QStringList names() const
    {
        QStringList names;
        for (const Event &event : events())
            names << event.name;
        return names;
    }
    // Forgets every event queued so far, those the file worker has not written yet too.
    void clear()
    {
        m_telemetry->waitForQueuedWrites();
        QFile::remove(m_telemetry->pendingEventsURL());
    }

private:
    std::unique_ptr<DesktopTelemetry> m_telemetry;
};

} // namespace quillmere::testing
