// Includes go one way: every file may include its own layer and the layers below it,
// never one above. A subsystem folder that holds models and views is split by the
// library its CMakeLists.txt builds each file into.
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

namespace {

enum Layer { platformLayer, sharedFiles, services, models, sharedControls, screens, compositionRoot };

const char *layerName(Layer layer)
{
    static const char *names[] = {"platform",        "shared files", "app-wide services", "models",
                                  "shared controls", "screens",      "composition root"};
    return names[layer];
}

const QStringList &subsystemFolders()
{
    static const QStringList folders{QStringLiteral("calibration"),
                                     QStringLiteral("onboarding"),
                                     QStringLiteral("settings/shell"),
                                     QStringLiteral("settings/home"),
                                     QStringLiteral("settings/devices"),
                                     QStringLiteral("settings/models"),
                                     QStringLiteral("settings/shortcuts"),
                                     QStringLiteral("settings/about"),
                                     QStringLiteral("transcripts"),
                                     QStringLiteral("vocabulary")};
    return folders;
}

class LayerTable
{
public:
    explicit LayerTable(const QString &sourceRoot)
        : m_root(sourceRoot)
    {
        for (const QString &folder : subsystemFolders())
            m_views.insert(folder, viewFiles(folder));
    }

    // The layer of a path relative to the source root ("calibration/CalibrationRunner.h").
    std::optional<Layer> layerOf(const QString &path) const
    {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return std::nullopt;
        const QString folder = path.left(slash);
        const QString file = path.mid(slash + 1);
        static const QHash<QString, Layer> fixed{{QStringLiteral("platform"), platformLayer},
                                                 {QStringLiteral("runtime_files"), sharedFiles},
                                                 {QStringLiteral("services"), services},
                                                 {QStringLiteral("components"), sharedControls},
                                                 {QStringLiteral("app"), compositionRoot}};
        if (fixed.contains(folder))
            return fixed.value(folder);
        if (m_views.contains(folder))
            return m_views.value(folder).contains(file) ? screens : models;
        return std::nullopt;
    }

private:
    // The files a folder adds to the views library.
    QSet<QString> viewFiles(const QString &folder) const
    {
        QFile lists(m_root + QLatin1Char('/') + folder + QStringLiteral("/CMakeLists.txt"));
        if (!lists.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(lists.readAll());
        QSet<QString> files;
        static const QRegularExpression block(QStringLiteral("target_sources\\(quillmere_views\\s+PRIVATE([^)]*)\\)"));
        auto it = block.globalMatch(text);
        while (it.hasNext()) {
            const auto names =
                it.next().captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            for (const QString &name : names)
                files.insert(name);
        }
        return files;
    }

    QString m_root;
    QHash<QString, QSet<QString>> m_views;
};

} // namespace

class IncludeLayersTest : public QObject
{
    Q_OBJECT

    QString sourceRoot() const { return QStringLiteral(QUILLMERE_SOURCE_ROOT "/QuillmereOnboarding"); }

private slots:
    void includesGoOneWay()
    {
        const LayerTable table(sourceRoot());
        const QDir root(sourceRoot());
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));
        QStringList violations;
        int scanned = 0;
        QDirIterator it(sourceRoot(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = root.relativeFilePath(it.next());
            const auto own = table.layerOf(path);
            if (!own) {
                violations << QStringLiteral("%1: not in any layer").arg(path);
                continue;
            }
            QFile file(it.filePath());
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++scanned;
            int lineNumber = 0;
            while (!file.atEnd()) {
                ++lineNumber;
                const auto match = include.match(QString::fromUtf8(file.readLine()));
                if (!match.hasMatch())
                    continue;
                const QString target = match.captured(1);
                const auto layer = table.layerOf(target);
                if (!layer)
                    violations << QStringLiteral("%1:%2: includes \"%3\", which is in no layer")
                                      .arg(path)
                                      .arg(lineNumber)
                                      .arg(target);
                else if (*layer > *own)
                    violations << QStringLiteral("%1:%2: %3 includes \"%4\" from %5, a layer above")
                                      .arg(path)
                                      .arg(lineNumber)
                                      .arg(QLatin1String(layerName(*own)), target, QLatin1String(layerName(*layer)));
            }
        }
        QVERIFY(scanned > 50);
        QVERIFY2(violations.isEmpty(), qPrintable(violations.join(QLatin1Char('\n'))));
    }

    // The table itself: a model file and a view file of one folder land apart, and an
    // include upward is caught.
    void layerTableSplitsFolders()
    {
        const LayerTable table(sourceRoot());
        QCOMPARE(table.layerOf(QStringLiteral("calibration/CalibrationRunner.h")), std::optional(models));
        QCOMPARE(table.layerOf(QStringLiteral("calibration/CalibrationOnlyView.h")), std::optional(screens));
        QCOMPARE(table.layerOf(QStringLiteral("services/AppState.h")), std::optional(services));
        QCOMPARE(table.layerOf(QStringLiteral("app/RootView.h")), std::optional(compositionRoot));
        QCOMPARE(table.layerOf(QStringLiteral("elsewhere/Thing.h")), std::nullopt);
    }
};

QUILLMERE_TEST_MAIN(IncludeLayersTest)
#include "tst_includelayers.moc"
