/*
 * Checks the PermissionState enumeration's numbering and how permissionStateFromText turns text
 * into a state. Only the four exact lowercase snake_case spellings are recognised. Any other text
 * comes back as denied, including empty, differently cased, camel-cased or padded text.
 */
#include "TestSupport.h"
#include "runtime_files/PermissionState.h"

using namespace quillmere;

Q_DECLARE_METATYPE(quillmere::PermissionState)

class TestPermissionState : public QObject
{
    Q_OBJECT

private slots:
    // Pins each enumerator's integer value, so reordering or renumbering the enumeration fails
    // here.
    void order()
    {
        QCOMPARE(int(PermissionState::granted), 0);
        QCOMPARE(int(PermissionState::notDetermined), 1);
        QCOMPARE(int(PermissionState::denied), 2);
        QCOMPARE(int(PermissionState::restricted), 3);
    }

    void fromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<PermissionState>("state");
        QTest::newRow("granted") << "granted" << PermissionState::granted;
        QTest::newRow("not_determined") << "not_determined" << PermissionState::notDetermined;
        QTest::newRow("restricted") << "restricted" << PermissionState::restricted;
        QTest::newRow("denied") << "denied" << PermissionState::denied;
        // This row and every one after it falls back to denied, because the match is exact, with
        // no trimming or case folding.
        QTest::newRow("empty") << "" << PermissionState::denied;
        QTest::newRow("case differs") << "Granted" << PermissionState::denied;
        QTest::newRow("camel case") << "notDetermined" << PermissionState::denied;
        QTest::newRow("padded") << " granted" << PermissionState::denied;
        QTest::newRow("unknown") << "authorized" << PermissionState::denied;
    }

    void fromText()
    {
        QFETCH(QString, text);
        QFETCH(PermissionState, state);
        QCOMPARE(permissionStateFromText(text), state);
    }
};

QUILLMERE_TEST_MAIN(TestPermissionState)
#include "tst_permissionstate.moc"
