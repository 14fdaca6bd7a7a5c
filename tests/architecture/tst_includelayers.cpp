// Includes follow the folder order. From the bottom: the platform layer, the shared files,
// the app-wide services, the shared controls in components/, the subsystem folders, and
// app/ on top. A folder includes its own files and the folders below it; a subsystem may
// include another subsystem's models but never its screens, and only the settings page
// factory composes the pages of other folders. Folders include each other without a
// cycle, and so do units (a header and its source; an accessible interface and its widget
// excepted), and a file of the models library never includes one of the views library.
// No file of the product is longer than 600 lines.
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

enum Layer { platformLayer, sharedFiles, services, models, sharedControls, screens, compositionRoot };

const QStringList &subsystemFolders()
{
    static const QStringList folders{QStringLiteral("calibration"),        QStringLiteral("onboarding"),
                                     QStringLiteral("settings/shell"),     QStringLiteral("settings/home"),
                                     QStringLiteral("settings/devices"),   QStringLiteral("settings/models"),
                                     QStringLiteral("settings/shortcuts"), QStringLiteral("settings/about"),
                                     QStringLiteral("transcripts"),        QStringLiteral("vocabulary")};
    return folders;
}

const char *folderLayerName(int rank)
{
    static const char *names[] = {"platform",        "shared files", "app-wide services",
                                  "shared controls", "subsystems",   "composition root"};
    return names[rank];
}

// The one file outside app/ that composes other folders' screens: the settings window's
// pages.
const QString kPageFactory = QStringLiteral("settings/shell/SettingsPageFactory.cpp");

// The rank of a folder in the folder order; every subsystem folder shares one rank.
std::optional<int> folderRank(const QString &folder)
{
    static const QHash<QString, int> fixed{{QStringLiteral("platform"), 0},
                                           {QStringLiteral("runtime_files"), 1},
                                           {QStringLiteral("services"), 2},
                                           {QStringLiteral("components"), 3},
                                           {QStringLiteral("app"), 5}};
    if (fixed.contains(folder))
        return fixed.value(folder);
    if (subsystemFolders().contains(folder))
        return 4;
    return std::nullopt;
}

QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

class LayerTable
{
public:
    explicit LayerTable(const QString &sourceRoot)
        : m_root(sourceRoot)
    {
        const QStringList fixedFolders{QStringLiteral("platform"), QStringLiteral("runtime_files"),
                                       QStringLiteral("services"), QStringLiteral("components"), QStringLiteral("app")};
        for (const QString &folder : fixedFolders + subsystemFolders()) {
            readLibrary(folder, QStringLiteral("quillmere_models"), m_modelFiles);
            readLibrary(folder, QStringLiteral("quillmere_views"), m_viewFiles);
        }
    }

    // The layer of a path relative to the source root ("calibration/CalibrationRunner.h").
    std::optional<Layer> layerOf(const QString &path) const
    {
        const QString folder = folderOf(path);
        if (folder.isEmpty())
            return std::nullopt;
        static const QHash<QString, Layer> fixed{{QStringLiteral("platform"), platformLayer},
                                                 {QStringLiteral("runtime_files"), sharedFiles},
                                                 {QStringLiteral("services"), services},
                                                 {QStringLiteral("components"), sharedControls},
                                                 {QStringLiteral("app"), compositionRoot}};
        if (fixed.contains(folder))
            return fixed.value(folder);
        if (subsystemFolders().contains(folder))
            return isViewFile(path) ? screens : models;
        return std::nullopt;
    }

    // Which library its folder's CMakeLists.txt builds the file into. The executables'
    // own sources (app/main.cpp) are in neither.
    bool isModelFile(const QString &path) const { return m_modelFiles.contains(path); }
    bool isViewFile(const QString &path) const { return m_viewFiles.contains(path); }

private:
    void readLibrary(const QString &folder, const QString &library, QSet<QString> &into) const
    {
        QFile lists(m_root + QLatin1Char('/') + folder + QStringLiteral("/CMakeLists.txt"));
        if (!lists.open(QIODevice::ReadOnly))
            return;
        const QString text = QString::fromUtf8(lists.readAll());
        const QRegularExpression block(QStringLiteral("target_sources\\(%1\\s+PRIVATE([^)]*)\\)").arg(library));
        auto it = block.globalMatch(text);
        while (it.hasNext()) {
            const auto names =
                it.next().captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            for (const QString &name : names)
                into.insert(folder + QLatin1Char('/') + name);
        }
    }

    QString m_root;
    QSet<QString> m_modelFiles;
    QSet<QString> m_viewFiles;
};

struct Include {
    QString from;
    int line = 0;
    QString target;
};

// Why an include breaks the folder order; nothing when it is allowed.
std::optional<QString> breach(const LayerTable &table, const Include &include)
{
    const auto where = [&] { return QStringLiteral("%1:%2: ").arg(include.from).arg(include.line); };
    const QString from = folderOf(include.from);
    const QString to = folderOf(include.target);
    const auto fromRank = folderRank(from);
    const auto toRank = folderRank(to);
    if (!fromRank)
        return where() + QStringLiteral("the file is in no layer");
    if (!toRank)
        return where() + QStringLiteral("includes \"%1\", which is in no layer").arg(include.target);
    if (table.isModelFile(include.from) && table.isViewFile(include.target))
        return where() +
               QStringLiteral("a file of the models library includes \"%1\" of the views library").arg(include.target);
    if (*toRank > *fromRank)
        return where() + QStringLiteral("%1 includes \"%2\" from %3, a layer above")
                             .arg(QLatin1String(folderLayerName(*fromRank)), include.target,
                                  QLatin1String(folderLayerName(*toRank)));
    if (*fromRank == 4 && *toRank == 4 && from != to && table.isViewFile(include.target) &&
        include.from != kPageFactory)
        return where() + QStringLiteral("includes \"%1\", a screen of another subsystem; only app/ composes them")
                             .arg(include.target);
    return std::nullopt;
}

// The loops of a graph of "from" -> "to" edges, each named by the nodes along it.
QStringList cyclesOf(const QMap<QString, QSet<QString>> &edges)
{
    QStringList cycles;
    QHash<QString, int> state; // 1 on the path being walked, 2 done
    QStringList path;
    std::function<void(const QString &)> walk = [&](const QString &folder) {
        state[folder] = 1;
        path << folder;
        QStringList next(edges.value(folder).cbegin(), edges.value(folder).cend());
        next.sort();
        for (const QString &to : next) {
            if (state.value(to) == 1)
                cycles << (path.mid(path.indexOf(to)) << to).join(QStringLiteral(" -> "));
            else if (state.value(to) == 0)
                walk(to);
        }
        path.removeLast();
        state[folder] = 2;
    };
    for (auto it = edges.cbegin(); it != edges.cend(); ++it)
        if (state.value(it.key()) == 0)
            walk(it.key());
    return cycles;
}

// Every include between two folders, as folder edges.
QStringList folderCycles(const QList<Include> &includes)
{
    QMap<QString, QSet<QString>> edges;
    for (const Include &include : includes) {
        const QString from = folderOf(include.from);
        const QString to = folderOf(include.target);
        if (from != to)
            edges[from].insert(to);
    }
    return cyclesOf(edges);
}

// A unit is a header and its source, named by their path without the extension.
QString unitOf(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? path : path.left(dot);
}

// Units that may include each other: an accessible interface and the widget it serves.
const QList<QSet<QString>> &pairedUnits()
{
    static const QList<QSet<QString>> pairs{
        {QStringLiteral("vocabulary/VocabularyEntryListAccessible"),
         QStringLiteral("vocabulary/VocabularyEntryListView")},
    };
    return pairs;
}

// Every include between two units, as unit edges.
QStringList unitCycles(const QList<Include> &includes)
{
    QMap<QString, QSet<QString>> edges;
    for (const Include &include : includes) {
        const QString from = unitOf(include.from);
        const QString to = unitOf(include.target);
        if (from != to && !pairedUnits().contains(QSet<QString>{from, to}))
            edges[from].insert(to);
    }
    return cyclesOf(edges);
}

QStringList violations(const LayerTable &table, const QList<Include> &includes)
{
    QStringList found;
    for (const Include &include : includes)
        if (const auto reason = breach(table, include))
            found << *reason;
    for (const QString &cycle : folderCycles(includes))
        found << QStringLiteral("folders include each other: %1").arg(cycle);
    for (const QString &cycle : unitCycles(includes))
        found << QStringLiteral("units include each other: %1").arg(cycle);
    return found;
}

} // namespace

class IncludeLayersTest : public QObject
{
    Q_OBJECT

    QString sourceRoot() const { return QStringLiteral(QUILLMERE_SOURCE_ROOT "/QuillmereOnboarding"); }

    // Every `#include "..."` of the tree; a file at the top of the tree is listed with
    // no folder, which no rule allows.
    QList<Include> treeIncludes(int *scanned) const
    {
        const QDir root(sourceRoot());
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""));
        QList<Include> includes;
        QDirIterator it(sourceRoot(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = root.relativeFilePath(it.next());
            QFile file(it.filePath());
            if (!file.open(QIODevice::ReadOnly)) {
                includes << Include{path, 0, QStringLiteral("(unreadable)")};
                continue;
            }
            ++*scanned;
            int lineNumber = 0;
            while (!file.atEnd()) {
                ++lineNumber;
                const auto match = include.match(QString::fromUtf8(file.readLine()));
                if (match.hasMatch())
                    includes << Include{path, lineNumber, match.captured(1)};
            }
        }
        return includes;
    }

private slots:
    void includesGoOneWay()
    {
        const LayerTable table(sourceRoot());
        int scanned = 0;
        const QList<Include> includes = treeIncludes(&scanned);
        QVERIFY(scanned > 50);
        const QStringList found = violations(table, includes);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    }

    // A reader follows a file of the product whole: none grows past 600 lines.
    void noProductFileIsLong()
    {
        constexpr int kMaxLines = 600;
        QStringList longFiles;
        int scanned = 0;
        QDirIterator it(sourceRoot(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            const qsizetype lines = file.readAll().count('\n');
            ++scanned;
            if (lines > kMaxLines)
                longFiles << QStringLiteral("%1: %2 lines").arg(QDir(sourceRoot()).relativeFilePath(path)).arg(lines);
        }
        QVERIFY(scanned > 50);
        QVERIFY2(longFiles.isEmpty(), qPrintable(longFiles.join(QLatin1Char('\n'))));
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

    // One include planted into the real tree: each rule names it, and what the order
    // allows stays quiet.
    void plantedIncludeIsCaught_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("expected"); // a fragment of the one violation; empty when allowed

        const QString above = QStringLiteral("a layer above");
        const QString screen = QStringLiteral("a screen of another subsystem");
        const QString library = QStringLiteral("of the views library");
        const QString cycle = QStringLiteral("folders include each other");
        const QString unitLoop = QStringLiteral("units include each other");
        // Upward, one row per boundary.
        QTest::newRow("platform up to shared files") << "platform/Screens.cpp"
                                                     << "runtime_files/FileIO.h" << above;
        QTest::newRow("shared files up to services") << "runtime_files/FileIO.cpp"
                                                     << "services/AppState.h" << above;
        QTest::newRow("components up to a subsystem model") << "components/SettingsRowView.cpp"
                                                            << "calibration/CalibrationRunner.h" << above;
        QTest::newRow("subsystem up to app") << "vocabulary/VocabularyPageView.cpp"
                                             << "app/RootView.h" << above;
        // Library split.
        QTest::newRow("service includes a control") << "services/AppState.cpp"
                                                    << "components/DesignTokens.h" << library;
        QTest::newRow("model includes its own folder's view") << "calibration/CalibrationRunner.cpp"
                                                              << "calibration/CalibrationView.h" << library;
        QTest::newRow("app model includes a screen") << "app/AppServices.cpp"
                                                     << "settings/shell/SettingsShellView.h" << library;
        // Screens of another subsystem.
        QTest::newRow("page includes another page's view") << "settings/home/HomePageView.cpp"
                                                           << "settings/devices/DevicesPageView.h" << screen;
        QTest::newRow("window includes a page view outside the factory") << "settings/shell/SettingsShellView.cpp"
                                                                         << "settings/home/HomePageView.h" << screen;
        QTest::newRow("onboarding includes a calibration screen") << "onboarding/SetupView.cpp"
                                                                  << "calibration/CalibrationView.h" << screen;
        // Folder cycles: each include alone is allowed, the loop it closes is not.
        QTest::newRow("model include closing a loop") << "onboarding/OnboardingFlow.cpp"
                                                      << "settings/home/StatsManager.h" << cycle;
        QTest::newRow("page include closing a loop through the factory") << "settings/home/HomePageRules.cpp"
                                                                         << "settings/shell/TitlebarRules.h" << cycle;
        // Unit loops: a header and its source count as one unit, in one folder or across.
        QTest::newRow("source includes a header that includes its own") << "vocabulary/VocabularyDocument.cpp"
                                                                        << "vocabulary/VocabularyManager.h" << unitLoop;
        QTest::newRow("header includes a unit that includes it") << "runtime_files/FileIO.h"
                                                                 << "runtime_files/ConfigPersistence.h" << unitLoop;
        QTest::newRow("record's source includes the table of its fields")
            << "transcripts/TranscriptHistoryEntry.cpp"
            << "transcripts/TranscriptHistoryFields.h" << unitLoop;
        QTest::newRow("accessible interface and its widget") << "vocabulary/VocabularyEntryListAccessible.h"
                                                             << "vocabulary/VocabularyEntryListView.h"
                                                             << "";
        // Outside every layer.
        QTest::newRow("unknown folder") << "elsewhere/Thing.cpp"
                                        << "services/AppState.h"
                                        << "in no layer";
        QTest::newRow("unknown target") << "services/AppState.cpp"
                                        << "elsewhere/Thing.h"
                                        << "in no layer";
        // Allowed.
        QTest::newRow("page includes another page's rules") << "settings/home/HomePageView.cpp"
                                                            << "settings/devices/DevicesPageRules.h"
                                                            << "";
        QTest::newRow("factory composes a page") << kPageFactory << "settings/about/AboutPageView.h"
                                                 << "";
        QTest::newRow("app composes any screen") << "app/RootView.cpp"
                                                 << "transcripts/TranscriptsPageView.h"
                                                 << "";
        QTest::newRow("components on services") << "components/SettingsRowView.cpp"
                                                << "services/AppState.h"
                                                << "";
        QTest::newRow("screen on its own folder's model") << "calibration/CalibrationView.cpp"
                                                          << "calibration/CalibrationRunner.h"
                                                          << "";
    }

    void plantedIncludeIsCaught()
    {
        QFETCH(QString, from);
        QFETCH(QString, target);
        QFETCH(QString, expected);
        const LayerTable table(sourceRoot());
        int scanned = 0;
        QList<Include> includes = treeIncludes(&scanned);
        QVERIFY2(violations(table, includes).isEmpty(), "the tree itself breaks the order; see includesGoOneWay");
        includes << Include{from, 1, target};
        const QStringList found = violations(table, includes);
        if (expected.isEmpty()) {
            QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
            return;
        }
        QVERIFY2(
            std::any_of(found.cbegin(), found.cend(), [&](const QString &line) { return line.contains(expected); }),
            qPrintable(found.join(QLatin1Char('\n'))));
        // The include rules name the planted line; a loop of allowed includes is caught by
        // the cycle checks alone.
        const QLatin1String cycleRule("folders include each other");
        const QLatin1String unitRule("units include each other");
        const auto planted = std::find_if(found.cbegin(), found.cend(), [&](const QString &line) {
            return line.startsWith(from + QStringLiteral(":1: "));
        });
        if (expected == cycleRule || expected == unitRule)
            QVERIFY2(planted == found.cend(), qPrintable(found.join(QLatin1Char('\n'))));
        else
            QVERIFY2(planted != found.cend() && planted->contains(expected), qPrintable(found.join(QLatin1Char('\n'))));
    }
};

QUILLMERE_TEST_MAIN(IncludeLayersTest)
#include "tst_includelayers.moc"
