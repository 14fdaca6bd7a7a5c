#pragma once

#include <QString>

#include <functional>

namespace quillmere::platform {

// What the application sets on the crash and error reporting client before it starts.
struct CrashReportingOptions {
    QString dsn;
    QString environment;
    QString releaseName;
    bool sendDefaultPersonalData = true;
    bool attachStackTraces = false;
};

// The crash and error reporting client: started with options, closed. The client's
// documentation gives "https://examplePublicKey@o0.ingest.example.net/0" as its example
// DSN; a DSN that carries its key or its ingestion address is never a real one.
class CrashReportingClient
{
public:
    virtual ~CrashReportingClient() = default;

    virtual void start(const std::function<void(CrashReportingOptions &)> &configure) = 0;
    virtual void close() = 0;

    // The client every caller uses; tests may replace it.
    static CrashReportingClient &system();
    static void setSystemForTesting(CrashReportingClient *client);
};

// Linux has no packaged client: this one keeps the options and the started state and
// sends nothing.
class LocalCrashReportingClient : public CrashReportingClient
{
public:
    void start(const std::function<void(CrashReportingOptions &)> &configure) override;
    void close() override;

    bool isStarted() const { return m_started; }
    const CrashReportingOptions &options() const { return m_options; }

private:
    bool m_started = false;
    CrashReportingOptions m_options;
};

} // namespace quillmere::platform
