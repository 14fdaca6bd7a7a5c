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
#include <QMutex>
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

} // namespace

// Where the worker hands flushed events back; cleared when the service goes, so a write
// that outlived the quit's wait hands back nothing.
struct DesktopTelemetry::Receiver {
    QMutex mutex;
    QObject *context = nullptr;
    DesktopTelemetry *owner = nullptr;
};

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
    , m_receiver(std::make_shared<Receiver>())
{
    m_receiver->context = m_context.get();
    m_receiver->owner = this;
    m_fileQueue.setMaxThreadCount(1);
    m_fileQueue.setObjectName(QStringLiteral("quillmere.telemetry.queue"));
}

DesktopTelemetry::~DesktopTelemetry()
{
    // What is queued is written before the service goes; a disk that takes longer than
    // the wait loses the writes not yet started rather than holding up the quit.
    waitForQueuedWrites(kQuitWaitMs);
    {
        const QMutexLocker lock(&m_receiver->mutex);
        m_receiver->context = nullptr;
        m_receiver->owner = nullptr;
    }
    m_fileQueue.clear();
}

bool DesktopTelemetry::waitForQueuedWrites(int timeoutMs)
{
    submitQueuedLines();
    return m_fileQueue.waitForDone(timeoutMs);
}

void DesktopTelemetry::track(const QString &event, const QVariantMap &properties, bool queueWithoutConsent)
{
    // Built before consent is looked at, so every event makes sure the install file exists.
    const auto body = makeEventEnvelope(event, properties);
    if (!body)
        return;
    if (hasConsent()) {
        postEvents(*body);
    } else if (queueWithoutConsent) {
        // The queue waits for an answer. After a refusal nothing is kept for later, and
        // what an earlier launch kept after it is deleted, as the refusal deleted the rest.
        if (awaitsAnswer())
            queuePendingEvent(*body);
        else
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

void DesktopTelemetry::flushPendingEvents()
{
    submitQueuedLines();
    ++m_flushesInFlight;
    m_fileQueue.start([path = m_pendingEventsURL, receiver = m_receiver] {
        QList<QByteArray> lines;
        const auto bytes = fileio::readFile(path, fileio::ownedFile(kMaxPendingBytes));
        if (bytes && !bytes->isEmpty()) {
            for (const QByteArray &line : bytes->split('\n')) {
                if (!line.isEmpty())
                    lines.append(line);
            }
            QFile::remove(path);
        }
        const QMutexLocker lock(&receiver->mutex);
        if (!receiver->context)
            return;
        QMetaObject::invokeMethod(
            receiver->context, [owner = receiver->owner, lines] { owner->sendFlushedEvents(lines); },
            Qt::QueuedConnection);
    });
}

void DesktopTelemetry::sendFlushedEvents(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines)
        send(line);
    if (--m_flushesInFlight > 0)
        return;
    const QList<QByteArray> held = std::exchange(m_heldSends, {});
    for (const QByteArray &body : held)
        send(body);
}

void DesktopTelemetry::discardPendingEvents()
{
    submitQueuedLines();
    m_fileQueue.start([path = m_pendingEventsURL] { QFile::remove(path); });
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
    QVariantMap withChannel = properties;
    withChannel.insert(QStringLiteral("build_channel"), releaseChannel());
    const auto safeProperties = sanitizeEventProperties(withChannel);
    if (!safeProperties)
        return std::nullopt;

    QJsonObject object;
    object.insert(QStringLiteral("event"), event);
    object.insert(QStringLiteral("app_version"), appVersion());
    object.insert(QStringLiteral("os_version"), QSysInfo::prettyProductName());
    object.insert(QStringLiteral("install_id"), telemetryInstallID());
    object.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    object.insert(QStringLiteral("session_id"), m_sessionID);
    object.insert(QStringLiteral("surface"), QStringLiteral("settings"));
    object.insert(QStringLiteral("properties"), *safeProperties);

    QJsonObject envelope;
    envelope.insert(QStringLiteral("events"), QJsonArray{object});
    return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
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
    if (const auto bytes = fileio::readFile(m_installIDURL, fileio::kOwnedIdentifierFile)) {
        const QString stored = QString::fromUtf8(*bytes).trimmed();
        // The identifier goes into every event: anything but a short token is replaced.
        if (origins::isAcceptableInstallID(stored))
            return stored;
    }
    const QString fresh = newUUIDString();
    fileio::ensureDirectory(paths::runtimeCacheDirectory());
    fileio::writeFileAtomically(m_installIDURL, fresh.toUtf8(), mode_t(0600));
    return fresh;
}

void DesktopTelemetry::postEvents(const QByteArray &body)
{
    if (m_flushesInFlight > 0)
        m_heldSends.append(body);
    else
        send(body);
}

void DesktopTelemetry::send(const QByteArray &body)
{
    fileio::ensureDirectory(paths::runtimeCacheDirectory());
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

void DesktopTelemetry::queuePendingEvent(const QByteArray &body)
{
    if (m_queuedLines.isEmpty())
        QTimer::singleShot(0, m_context.get(), [this] { submitQueuedLines(); });
    m_queuedLines.append(body + '\n');
}

void DesktopTelemetry::submitQueuedLines()
{
    if (m_queuedLines.isEmpty())
        return;
    m_fileQueue.start([path = m_pendingEventsURL, folder = paths::runtimeCacheDirectory(),
                       lines = std::exchange(m_queuedLines, {})] { appendToQueueFile(path, folder, lines); });
}

} // namespace quillmere
