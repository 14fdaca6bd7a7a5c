/*
 * Tests the platform's readers of machine values. They cover sysctlInt over a FixedSystemValues
 * fake, LinuxSystemValues reading /proc/meminfo and /sys CPU topology under a temporary root,
 * parseCpuList, and the process-wide SystemValues::system() with a scoped override. Each Linux
 * case first writes a fake tree with writeFile and only then builds LinuxSystemValues on that
 * root, so the reader sees just those files. Data-driven slots take their rows from the matching
 * _data slot.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/SystemValues.h"

#include <QDir>
#include <QTemporaryDir>

using namespace quillmere::platform;
using quillmere::testing::writeFile;

namespace {

// Bytes in one gibibyte, 2^30; every memory expectation is a whole multiple of it.
constexpr quint64 kGiB = quint64(1) << 30;

// One CPU of a fake /sys: its package, die and core.
struct Cpu {
    // Selects the cpuN directory the CPU's files go under.
    int number;
    int package;
    int core;
};

// Writes the online list verbatim to cpu/online, then a topology directory per CPU; die_id is
// always 0, so only package and core vary between CPUs. For example, cpu.number 3 gives
// ".../cpu3/topology/physical_package_id".
void layOutCpus(const QString &root, const QList<Cpu> &cpus, const QByteArray &online)
{
    const QString base = root + QStringLiteral("/sys/devices/system/cpu");
    writeFile(base + QStringLiteral("/online"), online);
    for (const Cpu &cpu : cpus) {
        const QString topology = base + QStringLiteral("/cpu%1/topology/").arg(cpu.number);
        writeFile(topology + QStringLiteral("physical_package_id"), QByteArray::number(cpu.package) + '\n');
        writeFile(topology + QStringLiteral("die_id"), "0\n");
        writeFile(topology + QStringLiteral("core_id"), QByteArray::number(cpu.core) + '\n');
    }
}

} // namespace

class TestSystemValues : public QObject
{
    Q_OBJECT

private slots:
    // An expected value of 0 stands for std::nullopt, which works because only values of at least
    // 1 are ever accepted.
    void sysctlIntAcceptsOnlyFourBytesOfAtLeastOne_data()
    {
        QTest::addColumn<QByteArray>("raw"); // empty: the name is unknown
        QTest::addColumn<int>("expected");   // 0: nothing
        // Copies the raw, native-order bytes of a qint32, so the row holds exactly four bytes as a
        // 32-bit value would.
        const auto int32 = [](qint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        QTest::newRow("five") << int32(5) << 5;
        QTest::newRow("one") << int32(1) << 1;
        QTest::newRow("zero") << int32(0) << 0;
        QTest::newRow("negative") << int32(-3) << 0;
        QTest::newRow("unknown name") << QByteArray() << 0;
        // With eight 0x01 bytes, reading the first four would give a positive number, so this row
        // shows the size must be exactly 4, not at least 4.
        QTest::newRow("eight bytes") << QByteArray(8, '\x01') << 0;
        QTest::newRow("two bytes") << QByteArray(2, '\x01') << 0;
    }

    void sysctlIntAcceptsOnlyFourBytesOfAtLeastOne()
    {
        QFETCH(QByteArray, raw);
        QFETCH(int, expected);
        FixedSystemValues values;
        // An empty row leaves the name unset, modelling an unknown name rather than a zero-length
        // value.
        if (!raw.isEmpty())
            values.setRaw("hw.physicalcpu", raw);
        const auto read = sysctlInt(values, "hw.physicalcpu");
        QCOMPARE(read, expected ? std::optional<qint32>(expected) : std::nullopt);
    }

    // MemTotal is in kB and is rounded up to GiB: 16248736 kB is about 15.5 GiB, giving 16;
    // 8388608 kB is exactly 8 GiB; one more kB gives 9; 1 kB gives 1. An overflowing or
    // non-numeric value, or no MemTotal at all, gives 0.
    void memoryIsRoundedUpToWholeGibibytes_data()
    {
        QTest::addColumn<QByteArray>("meminfo");
        QTest::addColumn<quint64>("expected");
        QTest::newRow("a 16 GiB machine") << QByteArray("MemTotal:       16248736 kB\nMemFree: 1 kB\n") << 16 * kGiB;
        QTest::newRow("exactly 8 GiB") << QByteArray("MemTotal: 8388608 kB\n") << 8 * kGiB;
        QTest::newRow("one KiB over 8 GiB") << QByteArray("MemTotal: 8388609 kB\n") << 9 * kGiB;
        QTest::newRow("not the first line") << QByteArray("Foo: 1 kB\nMemTotal: 1 kB\n") << kGiB;
        QTest::newRow("no MemTotal") << QByteArray("MemFree: 1 kB\n") << quint64(0);
        QTest::newRow("garbage") << QByteArray("MemTotal: lots\n") << quint64(0);
        QTest::newRow("absurdly large") << QByteArray("MemTotal: 99999999999999999999 kB\n") << quint64(0);
    }

    void memoryIsRoundedUpToWholeGibibytes()
    {
        QFETCH(QByteArray, meminfo);
        QFETCH(quint64, expected);
        QTemporaryDir root;
        writeFile(root.path() + QStringLiteral("/proc/meminfo"), meminfo);
        QCOMPARE(LinuxSystemValues(root.path()).physicalMemory(), expected);
    }

    // An empty root has no meminfo and no topology, so memory is 0 and both core counts are
    // absent.
    void missingProcAndSysGiveNothing()
    {
        QTemporaryDir root;
        const LinuxSystemValues values(root.path());
        QCOMPARE(values.physicalMemory(), quint64(0));
        QCOMPARE(sysctlInt(values, "hw.physicalcpu"), std::nullopt);
        QCOMPARE(sysctlInt(values, "hw.perflevel0.physicalcpu"), std::nullopt);
    }

    // CPU i gets core i % 4, so every core has two CPUs; CPU 7 is offline but CPU 3 shares its
    // core 3, so four distinct cores remain.
    void coreCountsFromTopology()
    {
        // Four cores with two threads each, CPU 7 offline: cores 0..3 are all still there.
        QTemporaryDir root;
        QList<Cpu> cpus;
        for (int i = 0; i < 8; ++i)
            cpus.append({i, 0, i % 4});
        layOutCpus(root.path(), cpus, "0-6\n");
        const LinuxSystemValues values(root.path());
        QCOMPARE(sysctlInt(values, "hw.physicalcpu"), std::optional<qint32>(4));
        // Not hybrid: no performance level.
        QCOMPARE(sysctlInt(values, "hw.perflevel0.physicalcpu"), std::nullopt);
        // A name with no Linux meaning gives nothing rather than an error.
        QCOMPARE(sysctlInt(values, "hw.unknown"), std::nullopt);
    }

    // Core ids 0 and 1 occur in both packages, so cores are counted as package and core pairs:
    // four, not two.
    void coresOfTwoPackagesAreCountedApart()
    {
        QTemporaryDir root;
        layOutCpus(root.path(), {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}}, "0-3\n");
        QCOMPARE(sysctlInt(LinuxSystemValues(root.path()), "hw.physicalcpu"), std::optional<qint32>(4));
    }

    // cpu_core/cpus names CPUs 0-3, whose core ids 0,0,4,4 give 2 performance cores; all eight
    // CPUs have core ids 0,4,8,9,10,11, which is 6 cores in total.
    void hybridProcessorsCountPerformanceCores()
    {
        // Two performance cores with two threads (CPUs 0-3), four efficiency cores (4-7).
        QTemporaryDir root;
        layOutCpus(root.path(),
                   {{0, 0, 0}, {1, 0, 0}, {2, 0, 4}, {3, 0, 4}, {4, 0, 8}, {5, 0, 9}, {6, 0, 10}, {7, 0, 11}}, "0-7\n");
        writeFile(root.path() + QStringLiteral("/sys/devices/cpu_core/cpus"), "0-3\n");
        const LinuxSystemValues values(root.path());
        QCOMPARE(sysctlInt(values, "hw.perflevel0.physicalcpu"), std::optional<qint32>(2));
        QCOMPARE(sysctlInt(values, "hw.physicalcpu"), std::optional<qint32>(6));
    }

    // Entries are comma-separated numbers or low-high ranges; a lone newline is a valid empty
    // list, while a reversed range, non-numbers or a two-billion-wide range are rejected.
    void cpuLists_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("range") << QByteArray("0-3\n") << true << QList<int>{0, 1, 2, 3};
        QTest::newRow("mixed") << QByteArray("0,2-3,8") << true << QList<int>{0, 2, 3, 8};
        QTest::newRow("empty") << QByteArray("\n") << true << QList<int>{};
        QTest::newRow("reversed") << QByteArray("3-1") << false << QList<int>{};
        QTest::newRow("garbage") << QByteArray("a-b") << false << QList<int>{};
        QTest::newRow("huge") << QByteArray("0-2000000000") << false << QList<int>{};
    }

    void cpuLists()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QList<int>, expected);
        const auto cpus = parseCpuList(text);
        QCOMPARE(cpus.has_value(), valid);
        if (valid)
            QCOMPARE(*cpus, expected);
    }

    // The real machine must report a positive whole number of GiB and at least one active
    // processor.
    void theRunningMachine()
    {
        const SystemValues &machine = SystemValues::system();
        QVERIFY(machine.physicalMemory() > 0);
        QCOMPARE(machine.physicalMemory() % kGiB, quint64(0));
        QVERIFY(machine.activeProcessorCount() >= 1);

        // Held in a unique_ptr so reset() can end the override mid-test; afterwards system() must
        // return the very same object as before.
        auto fixed = std::make_unique<quillmere::testing::ScopedSystemValues>();
        fixed->fake.setPhysicalMemory(3 * kGiB);
        QCOMPARE(SystemValues::system().physicalMemory(), 3 * kGiB);
        fixed.reset();
        QCOMPARE(&SystemValues::system(), &machine);
    }
};

QUILLMERE_TEST_MAIN(TestSystemValues)
#include "tst_systemvalues.moc"
