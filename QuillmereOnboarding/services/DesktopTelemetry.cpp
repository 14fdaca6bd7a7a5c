#include "services/DesktopTelemetry.h"

#include "platform/AppInfo.h"
#include "platform/BuildConfig.h"
#include "platform/HttpClient.h"
#include "runtime_files/ConfigManager.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/ServiceOrigins.h"
#include "runtime_files/SharedPaths.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#include <cmath>
#include <utility>

namespace quillmere {
namespace {

QString newUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString infoString(const char *key)
{
    const QVariant value = platform::AppInfo::system().infoValue(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The value's own text, as a person reading the event would want it.
QString describe(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(Qt::ISODateWithMs);
    if (value.canConvert<QString>() && value.typeId() != QMetaType::UnknownType)
        return value.toString();
    QString text;
    QDebug(&text).nospace() << value;
    return text;
}

// Appends each line that still fits under the cap, in one replace of the file.
void appendToQueueFile(const QString &path, const QString &folder, const QList<QByteArray> &lines)
{
    QByteArray bytes =
        fileio::readFile(path, fileio::ownedFile(DesktopTelemetry::kMaxPendingBytes)).value_or(QByteArray());
    const qsizetype before = bytes.size();
    for (const QByteArray &line : lines) {
        if (qint64(bytes.size()) + qint64(line.size()) <= DesktopTelemetry::kMaxPendingBytes)
            bytes += line;
    }
    if (bytes.size() == before)
        return;
    fileio::ensureDirectory(folder);
    fileio::writeFileAtomically(path, bytes, mode_t(0600));
}

QString readOrCreateInstallID(const QString &path)
{
    if (const auto bytes = fileio::readFile(path, fileio::kOwnedIdentifierFile)) {
        const QString stored = QString::fromUtf8(*bytes).trimmed();
        // The identifier goes into every event: anything but a short token is replaced.
        if (origins::isAcceptableInstallID(stored))
            return stored;
    }
    const QString fresh = newUUIDString();
    fileio::ensureDirectory(QFileInfo(path).absolutePath());
    fileio::writeFileAtomically(path, fresh.toUtf8(), mode_t(0600));
    return fresh;
}

QByteArray envelopeOf(QJsonObject event, const QString &installID)
{
    event.insert(QStringLiteral("install_id"), installID);
    QJsonObject envelope;
    envelope.insert(QStringLiteral("events"), QJsonArray{event});
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

} // namespace

std::function<bool()> DesktopTelemetry::consentOf(const ConfigManager &configuration)
{
    return [&configuration] { return configuration.config().analytics_enabled; };
}

std::function<bool()> DesktopTelemetry::answeredAtOnboarding()
{
    return [] { return QFileInfo::exists(paths::onboardingCompleteMarkerFileURL()); };
}

QUrl DesktopTelemetry::defaultEndpoint()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QString::fromUtf8(build::kAnalyticsHost));
    url.setPath(QString::fromLatin1(kEndpointPath));
    return url;
}

DesktopTelemetry::DesktopTelemetry(QUrl endpoint, std::function<bool()> configurationConsent, int requestTimeoutMs,
                                   std::function<bool()> consentAnswered)
    : m_endpoint(std::move(endpoint))
    , m_sessionID(newUUIDString())
    , m_installIDURL(paths::telemetryInstallIDFileURL())
    , m_pendingEventsURL(paths::pendingAnalyticsEventsFileURL())
    , m_configurationConsent(std::move(configurationConsent))
    , m_consentAnswered(std::move(consentAnswered))
    , m_requestTimeoutMs(requestTimeoutMs)
    , m_context(std::make_unique<QObject>())
    , m_files(m_context.get(), QStringLiteral("Telemetry"), std::chrono::milliseconds(kQuitWaitMs))
{
}

DesktopTelemetry::~DesktopTelemetry()
{
    // What is queued is written before the service goes, as the worker's quit rule says:
    // a disk slower than that loses the writes not yet started rather than holding up the quit.
    submitTurn();
    m_files.finish();
}

bool DesktopTelemetry::waitForQueuedWrites(int timeoutMs)
{
    submitTurn();
    return m_files.waitUntilIdle(std::chrono::milliseconds(timeoutMs));
}

void DesktopTelemetry::track(const QString &event, const QVariantMap &properties, bool queueWithoutConsent)
{
    // Only what belongs to this moment is taken here: the caller's values made plain
    // (they may hold types only this thread may touch) and the time. The rest of the
    // event, and its envelope, are made on the worker.
    auto made = capture(event, properties);
    if (!made)
        return;
    // Whatever its fate, every event makes sure the install file exists.
    if (hasConsent()) {
        addToTurn(std::move(*made), Fate::send);
    } else if (queueWithoutConsent && awaitsAnswer()) {
        addToTurn(std::move(*made), Fate::queue);
    } else {
        addToTurn(std::move(*made), Fate::none);
        // The queue waits for an answer. After a refusal nothing is kept for later, and
        // what an earlier launch kept after it is deleted, as the refusal deleted the rest.
        if (queueWithoutConsent)
            discardPendingEvents();
    }
}

bool DesktopTelemetry::hasConsent() const
{
    if (m_consentOverride)
        return *m_consentOverride;
    return m_configurationConsent && m_configurationConsent();
}

bool DesktopTelemetry::awaitsAnswer() const
{
    return !m_consentOverride && !(m_consentAnswered && m_consentAnswered());
}

// The worker hands results back in the order asked: events sent after the flush leave
// after the flushed ones.
void DesktopTelemetry::flushPendingEvents()
{
    submitTurn();
    m_files.run(
        QStringLiteral("the flush of %1").arg(m_pendingEventsURL),
        [path = m_pendingEventsURL] {
            QList<QByteArray> lines;
            const auto bytes = fileio::readFile(path, fileio::ownedFile(kMaxPendingBytes));
            if (bytes && !bytes->isEmpty()) {
                for (const QByteArray &line : bytes->split('\n')) {
                    if (!line.isEmpty())
                        lines.append(line);
                }
                QFile::remove(path);
            }
            return lines;
        },
        [this](const QList<QByteArray> &lines) {
            for (const QByteArray &line : lines)
                send(line);
        });
}

void DesktopTelemetry::discardPendingEvents()
{
    submitTurn();
    m_files.post(QStringLiteral("the removal of %1").arg(m_pendingEventsURL),
                 [path = m_pendingEventsURL] { QFile::remove(path); });
}

QString DesktopTelemetry::releaseChannel()
{
    const QString fromEnvironment = qEnvironmentVariable(kReleaseChannelVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromInfo = infoString("QuillmereReleaseChannel");
    if (!fromInfo.isEmpty())
        return fromInfo;
    return QString::fromLatin1(kDefaultReleaseChannel);
}

QString DesktopTelemetry::appVersion()
{
    const QString version = infoString("CFBundleShortVersionString");
    return version.isEmpty() ? QString::fromLatin1(kDefaultAppVersion) : version;
}

std::optional<QByteArray> DesktopTelemetry::makeEventEnvelope(const QString &event, const QVariantMap &properties) const
{
    const auto made = capture(event, properties);
    if (!made)
        return std::nullopt;
    return envelopeOf(eventObject(*made, m_sessionID), telemetryInstallID());
}

std::optional<DesktopTelemetry::CapturedEvent> DesktopTelemetry::capture(const QString &event,
                                                                         const QVariantMap &properties)
{
    // The channel the worker adds replaces the caller's, whatever that held.
    const QString channelKey = QStringLiteral("build_channel");
    QVariantMap own = properties;
    if (own.contains(channelKey))
        own.remove(channelKey);
    const auto safeProperties = sanitizeEventProperties(own);
    if (!safeProperties)
        return std::nullopt;
    return CapturedEvent{event, safeProperties->toObject(), QDateTime::currentDateTimeUtc()};
}

QJsonObject DesktopTelemetry::eventObject(const CapturedEvent &event, const QString &sessionID)
{
    QJsonObject properties = event.properties;
    properties.insert(QStringLiteral("build_channel"), releaseChannel());

    QJsonObject object;
    object.insert(QStringLiteral("event"), event.name);
    object.insert(QStringLiteral("app_version"), appVersion());
    object.insert(QStringLiteral("os_version"), QSysInfo::prettyProductName());
    object.insert(QStringLiteral("timestamp"), event.at.toString(Qt::ISODate));
    object.insert(QStringLiteral("session_id"), sessionID);
    object.insert(QStringLiteral("surface"), QStringLiteral("settings"));
    object.insert(QStringLiteral("properties"), properties);
    return object;
}

std::optional<QJsonValue> DesktopTelemetry::sanitizeEventProperties(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QJsonValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        if (n > qulonglong(std::numeric_limits<qint64>::max()))
            return QJsonValue(double(n));
        return QJsonValue(qint64(n));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // JSON has no NaN or infinity; such an event cannot be serialised.
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return QJsonValue(d);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &element : value.toList()) {
            const auto safe = sanitizeEventProperties(element);
            if (!safe)
                return std::nullopt;
            array.append(*safe);
        }
        return QJsonValue(array);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        const QVariantMap map = value.toMap();
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const auto safe = sanitizeEventProperties(it.value());
            if (!safe)
                return std::nullopt;
            object.insert(it.key(), *safe);
        }
        return QJsonValue(object);
    }
    default:
        return QJsonValue(describe(value));
    }
}

QString DesktopTelemetry::telemetryInstallID() const
{
    return readOrCreateInstallID(m_installIDURL);
}

void DesktopTelemetry::send(const QByteArray &body)
{
    if (!m_network)
        m_network = std::make_unique<platform::HttpClient>();
    platform::HttpRequest request;
    request.url = m_endpoint;
    request.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
    request.body = body;
    request.transferTimeoutMs = m_requestTimeoutMs;
    // The answer does not matter; the reply only has to be freed once it is over.
    platform::HttpReply *reply = m_network->post(std::move(request));
    QObject::connect(reply, &platform::HttpReply::finished, reply, &QObject::deleteLater);
}

void DesktopTelemetry::addToTurn(CapturedEvent event, Fate fate)
{
    if (!std::exchange(m_turnScheduled, true))
        QTimer::singleShot(0, m_context.get(), [this] { submitTurn(); });
    // An event that goes nowhere only asks for the install identifier, which the turn makes.
    if (fate != Fate::none)
        m_turn.append({std::move(event), fate});
}

// The turn's events get the install identifier, read (or made) once for them all; the
// queued ones are appended in one write, and the rest come back here to be sent.
void DesktopTelemetry::submitTurn()
{
    if (!std::exchange(m_turnScheduled, false))
        return;
    m_files.run(
        QStringLiteral("the events of one turn (%1 kept or sent)").arg(m_turn.size()),
        [installPath = m_installIDURL, queuePath = m_pendingEventsURL, folder = paths::runtimeCacheDirectory(),
         sessionID = m_sessionID, turn = std::exchange(m_turn, {})] {
            const QString installID = readOrCreateInstallID(installPath);
            QList<QByteArray> lines;
            QList<QByteArray> sends;
            for (const TurnEvent &event : turn) {
                if (event.fate == Fate::queue)
                    lines.append(envelopeOf(eventObject(event.event, sessionID), installID) + '\n');
                else if (event.fate == Fate::send)
                    sends.append(envelopeOf(eventObject(event.event, sessionID), installID));
            }
            if (!lines.isEmpty())
                appendToQueueFile(queuePath, folder, lines);
            if (!sends.isEmpty())
                fileio::ensureDirectory(folder);
            return sends;
        },
        [this](const QList<QByteArray> &sends) {
            for (const QByteArray &body : sends)
                send(body);
        });
}

} // namespace quillmere
