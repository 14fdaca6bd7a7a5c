/*
 * Exercises reading, writing and normalising of vocabulary documents with Qt Test, using JSON
 * fixture files from the shared fixtures directory. Decoding is checked key by key against
 * tolerant defaults. The byte-level reader is compared against the reader that goes through Qt's
 * JSON tree, on every fixture and on hand-made edge cases. Writing is checked for sorted keys and
 * exact bytes. Normalising is checked against golden files, for idempotence and for the cap on
 * observed entries, and the smaller helpers for dismissed corrections, application evidence and
 * context terms are tested directly.
 */
#include "TestSupport.h"
#include "vocabulary/VocabularyDocument.h"
#include "vocabulary/VocabularyNormalization.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

using namespace quillmere;

namespace {

// JSON written with single quotes, to keep the tables readable.
QJsonObject js(const char *text)
{
    // Every single quote becomes a double quote, so the tables cannot hold an apostrophe inside a
    // string; a parse failure or a non-object root stops the whole run instead of handing an empty
    // object to a test.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'));
    if (!document.isObject())
        qFatal("bad test JSON: %s", text);
    return document.object();
}

QByteArray fixture(const QString &name)
{
    // A fixture that cannot be opened aborts the run, so a missing golden file is never mistaken
    // for an empty document.
    QFile file(testing::fixturesDirectory() + QStringLiteral("/vocabulary/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

QStringList fixtureNames()
{
    QDir dir(testing::fixturesDirectory() + QStringLiteral("/vocabulary"));
    QStringList names;
    // Only names ending in .input.json count, listed by name so row order is stable; the suffix is
    // chopped off, and callers append either .input.json or .expected.json again.
    for (const QString &file : dir.entryList({QStringLiteral("*.input.json")}, QDir::Files, QDir::Name))
        names.append(file.chopped(int(qstrlen(".input.json"))));
    return names;
}

VocabularyEntry observed(const QString &id, qint64 occurrences)
{
    // Starts from the defaults and then fixes source, state, words and both timestamps, so entries
    // built here differ only where a test changes them afterwards.
    VocabularyEntry e = defaultVocabularyEntry();
    e.id = id;
    e.source = QStringLiteral("observed");
    e.state = QStringLiteral("hint");
    e.originalWord = QStringLiteral("w");
    e.replacementWord = QStringLiteral("W");
    e.occurrences = occurrences;
    e.createdAt = QStringLiteral("2025-01-01T00:00:00Z");
    e.updatedAt = QStringLiteral("2025-01-01T00:00:00Z");
    return e;
}

// The document as written, parsed back.
QJsonObject asJson(const VocabularyDocument &document)
{
    // Round-trips through the writer, so tests see exactly what would be stored rather than the
    // in-memory struct.
    return QJsonDocument::fromJson(serializeVocabularyDocument(document)).object();
}

QJsonObject asJson(const VocabularyEntry &entry)
{
    // A one-entry document is written because the writer takes whole documents; the sole element
    // of "entries" is then unwrapped.
    VocabularyDocument document;
    document.entries.append(entry);
    return asJson(document).value("entries").toArray().first().toObject();
}

QStringList ids(const QList<VocabularyEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out.append(e.id);
    return out;
}

} // namespace

// Qt Test runs every private slot as a test function, and a slot named X_data supplies the rows
// that X reads with QFETCH and QTEST.
class TestVocabularyDocument : public QObject
{
    Q_OBJECT

private slots:
    void decodesEntryKeyByKey_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QJsonObject>("expected");
        // An object with only the words is written back with every other key at its default, e.g.
        // source "manual", scope "global", empty state and empty evidence lists and maps.
        QTest::newRow("words only") << js("{'original_word':'a','replacement_word':'B'}")
                                    << js("{'original_word':'a','replacement_word':'B','source':'manual',"
                                          "'scope':'global','state':'','occurrences':0,'use_count':0,"
                                          "'app_evidence':{},'evidence_ids':[],'positive_evidence':0}");
        // A count given as a string falls back to 0 on its own, while valid neighbouring keys keep
        // their values.
        QTest::newRow("string count, others kept") << js("{'occurrences':'3','use_count':2,'state':'hint'}")
                                                   << js("{'occurrences':0,'use_count':2,'state':'hint'}");
        // occurrences may stay negative after decoding, whereas a use_count below zero becomes 0.
        QTest::newRow("negative counts") << js("{'occurrences':-4,'use_count':-4}")
                                         << js("{'occurrences':-4,'use_count':0}");
        // Integer fields accept only whole numbers that fit; 2.5 and 1e30 both fall back to 0.
        QTest::newRow("fractional and huge integers")
            << js("{'occurrences':2.5,'use_count':1e30}") << js("{'occurrences':0,'use_count':0}");
        QTest::newRow("integral double is an integer") << js("{'occurrences':6.0}") << js("{'occurrences':6}");
        // One non-string element empties the whole list instead of being skipped, and a well-typed
        // sibling list is unaffected.
        QTest::newRow("list with a number") << js("{'evidence_ids':['a',1,'b'],'casing_evidence_ids':['a']}")
                                            << js("{'evidence_ids':[],'casing_evidence_ids':['a']}");
        // Likewise one non-integral value empties the whole map.
        QTest::newRow("map with a fraction") << js("{'app_evidence':{'A':1,'B':1.5}}") << js("{'app_evidence':{}}");
        QTest::newRow("nulls and wrong types")
            << js("{'source':null,'scope':3,'state':true,'positive_evidence':'1','context_terms':{}}")
            << js("{'source':'manual','scope':'global','state':'','positive_evidence':0,'context_terms':[]}");
        // Decoding does no trimming or case folding on these texts.
        QTest::newRow("source and state kept as written")
            << js("{'source':' Observed ','state':'ACTIVE'}") << js("{'source':' Observed ','state':'ACTIVE'}");
    }
    void decodesEntryKeyByKey()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QJsonObject, expected);
        const auto decoded = decodeVocabularyEntry(entry);
        QVERIFY(decoded);
        const QJsonObject encoded = asJson(*decoded);
        // The writer emits 19 entry keys here, so the loop below only has to check the keys each
        // row names.
        QCOMPARE(encoded.size(), 19);
        // Keys absent from the expected object are not checked, which lets each row name only the
        // fields it exercises.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(encoded.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    void decodesDocumentTolerantly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("schema");
        QTest::addColumn<bool>("learning");
        QTest::addColumn<QStringList>("replacements");
        QTest::addColumn<int>("dismissed");
        QTest::addColumn<int>("diagnostics");
        // An empty object is readable and yields schema 1, automatic learning on and nothing else.
        QTest::newRow("empty object") << QByteArray("{}") << true << qint64(1) << true << QStringList() << 0 << 0;
        // Elements that are not objects are dropped, while an object lacking original_word is
        // still kept, so only "B" and "C" remain.
        QTest::newRow("lossy element among good ones")
            << QByteArray(R"({"entries":[3,{"original_word":"a","replacement_word":"B"},null,"x",
                          {"replacement_word":"C"}],"schema_version":4})")
            << true << qint64(4) << true << QStringList{"B", "C"} << 0 << 0;
        // entries given as an object rather than an array yields no entries, not one.
        QTest::newRow("entries an object") << QByteArray(R"({"entries":{"replacement_word":"B"}})") << true << qint64(1)
                                           << true << QStringList() << 0 << 0;
        // A null learning flag keeps the default true, and a non-integral schema version keeps the
        // default 1.
        QTest::newRow("null learning flag, fractional schema")
            << QByteArray(R"({"automatic_learning_enabled":null,"schema_version":5.5})") << true << qint64(1) << true
            << QStringList() << 0 << 0;
        QTest::newRow("learning off, lists typed")
            << QByteArray(R"({"automatic_learning_enabled":false,"dismissed_corrections":["a","b"],
                          "diagnostics":{"x":1,"y":-2}})")
            << true << qint64(1) << false << QStringList() << 2 << 2;
        // As with entry fields, one wrong element discards the whole list or map.
        QTest::newRow("bad lists") << QByteArray(R"({"dismissed_corrections":["a",2],"diagnostics":{"x":"1"}})") << true
                                   << qint64(1) << true << QStringList() << 0 << 0;
        // Only an object at the root is readable; an array, broken JSON or no bytes at all give no
        // document.
        QTest::newRow("root array") << QByteArray("[{}]") << false << qint64(0) << false << QStringList() << 0 << 0;
        QTest::newRow("not JSON") << QByteArray("{\"entries\": [") << false << qint64(0) << false << QStringList() << 0
                                  << 0;
        QTest::newRow("empty file") << QByteArray() << false << qint64(0) << false << QStringList() << 0 << 0;
    }
    void decodesDocumentTolerantly()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        const auto document = decodeVocabularyDocument(bytes);
        QCOMPARE(document.has_value(), readable);
        // Unreadable rows stop here, since the remaining columns only describe readable documents.
        if (!readable)
            return;
        QTEST(document->schemaVersion, "schema");
        QTEST(document->automaticLearningEnabled, "learning");
        QStringList replacements;
        for (const auto &e : document->entries)
            replacements.append(e.replacementWord);
        QTEST(replacements, "replacements");
        QTEST(int(document->dismissedCorrections.size()), "dismissed");
        QTEST(int(document->diagnostics.size()), "diagnostics");
    }

    // The file is read straight from its bytes where that is sure to give what Qt's JSON
    // tree gives; every other file is read through the tree. Either way the same result.
    void readsBytesAsTheJsonTreeDoes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Wraps the given members in a one-entry document with a fixed id, so each row states only
        // the members it is about.
        const auto entry = [](const char *members) {
            return QByteArray(R"({"schema_version": 5, "entries": [{"id": "E1", )") + members + "}]}";
        };
        // Both the raw input and the written expected file of each golden fixture go through both
        // readers.
        for (const QString &name : fixtureNames()) {
            QTest::addRow("fixture %s", qPrintable(name)) << fixture(name + ".input.json");
            QTest::addRow("fixture %s, written", qPrintable(name)) << fixture(name + ".expected.json");
        }
        QTest::newRow("escapes") << entry(
            "\"replacement_word\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u20AC\\u0000x\"");
        QTest::newRow("surrogate pair escaped") << entry(R"("replacement_word": "\ud83d\ude00")");
        // Lone surrogates, truncated or surrogate-encoding UTF-8 and raw control characters check
        // that both readers react the same way to invalid text, whatever that reaction is.
        QTest::newRow("lone surrogate escaped") << entry(R"("replacement_word": "\ud83d")");
        QTest::newRow("unknown escape") << entry(R"("replacement_word": "\x41")");
        QTest::newRow("raw UTF-8") << entry("\"replacement_word\": \"Caf\xc3\xa9 \xf0\x9f\x98\x80\"");
        QTest::newRow("not UTF-8") << entry("\"replacement_word\": \"Caf\xc3\"");
        QTest::newRow("encoded surrogate") << entry("\"replacement_word\": \"\xed\xa0\x80\"");
        QTest::newRow("raw control character") << entry("\"replacement_word\": \"a\tb\"");
        // U+FEFF raw at a text's start, escaped at another's and raw at a key's start checks that
        // the readers agree on a character easily confused with a byte order mark.
        QTest::newRow("U+FEFF opening a text with escapes")
            << entry("\"replacement_word\": \"\xef\xbb\xbf\\n\", \"original_word\": \"\\ufeffa\"");
        QTest::newRow("U+FEFF opening a key") << entry("\"\xef\xbb\xbfreplacement_word\": \"A\"");
        QTest::newRow("key not UTF-8") << entry("\"caf\xc3\": 1");
        QTest::newRow("numbers") << entry(R"("occurrences": -0, "use_count": 12, "positive_evidence": 1.5e2,
                                             "negative_evidence": -0)");
        QTest::newRow("fractions where integers are read")
            << entry(R"("occurrences": 6.0, "use_count": 2.5, "positive_evidence": 0.1)");
        // Too large for qint64, so both readers have to fall back in the same way.
        QTest::newRow("integer beyond 64 bits") << entry(R"("occurrences": 92233720368547758070)");
        QTest::newRow("leading zero") << entry(R"("occurrences": 01)");
        QTest::newRow("bare minus") << entry(R"("occurrences": -)");
        QTest::newRow("wrong types") << entry(R"("source": null, "scope": 3, "state": true, "app_name": [],
                                                "evidence_ids": ["a", 1], "app_evidence": {"A": 1, "B": "2"},
                                                "context_terms": {}, "positive_evidence": "1", "use_count": -4)");
        // Values that entries commonly share, and near misses of them (other case, escaped
        // letters, trailing space, empty), must decode identically by both readers.
        QTest::newRow("texts entries repeat")
            << entry(R"("source": "observed", "state": "active", "scope": "app", "created_at": "2025-01-01T00:00:00Z",
                        "last_seen_at": "2025-01-01T00:00:00Z", "last_used_at": "2025-02-01T00:00:00Z",
                        "updated_at": "2025-02-01T00:00:00Z")");
        QTest::newRow("texts near those entries repeat")
            << entry("\"source\": \"Manual\", \"state\": \"manuel\", \"scope\": \"\\u0067lobal\", "
                     "\"created_at\": \"2025\\u002d01\", \"last_seen_at\": \"2025-01\", \"last_used_at\": \"\", "
                     "\"updated_at\": \"2025-01 \", \"app_name\": \"manual\", \"original_word\": \"m\xc3\xa1nual\"");
        QTest::newRow("times in another order")
            << entry(R"("updated_at": "2025-01-01T00:00:00Z", "created_at": "2025-01-01T00:00:00Z",
                        "last_used_at": "", "last_seen_at": "2025-01-01T00:00:00Z")");
        QTest::newRow("maps") << entry("\"app_evidence\": {\"Caf\xc3\xa9\": 2, \"\": 1, \"Mail\": 3}");
        // Repeated keys check that both readers pick the same occurrence.
        QTest::newRow("map key repeated") << entry(R"("app_evidence": {"A": 1, "A": 2})");
        QTest::newRow("entry key repeated") << entry(R"("replacement_word": "A", "replacement_word": "B")");
        QTest::newRow("entry key escaped") << entry(R"("replacement_\u0077ord": "A")");
        QTest::newRow("unknown members") << entry(R"("extra": {"a": [1, {"b": null}], "c": "\u00e9"}, "z": false)");
        QTest::newRow("unknown member beyond 64 bits") << entry(R"("extra": [18446744073709551617, -1e308])");
        QTest::newRow("unknown member past a double") << entry(R"("extra": {"a": 1e400})");
        // 100 opening brackets followed by 100 closing ones nest arrays 100 deep under a key
        // neither reader uses.
        QTest::newRow("deeply nested unknown member")
            << entry((QByteArray(R"("extra": )") + QByteArray(100, '[') + QByteArray(100, ']')).constData());
        // Non-object elements at document level, including an empty array and a boolean.
        QTest::newRow("elements that are not objects")
            << QByteArray(R"({"entries": [3, {"id": "A", "replacement_word": "B"}, null, "x", [], true]})");
        QTest::newRow("document keys, odd white space")
            << QByteArray("\r\n\t{ \"automatic_learning_enabled\" :false ,\"dismissed_corrections\":[\"a\",\"b\"],"
                          "\"diagnostics\":{\"x\":1,\"y\":-2},\"schema_version\":4,\"other\":[]}\n ");
        QTest::newRow("document key repeated") << QByteArray(R"({"schema_version": 4, "schema_version": 5})");
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"schema_version\": 4}");
        // Text after the root, a cut-off document and a trailing comma must be rejected or
        // accepted by the direct reader exactly as the tree reader does.
        QTest::newRow("trailing text") << QByteArray(R"({"schema_version": 4} x)");
        QTest::newRow("truncated") << QByteArray(R"({"entries": [{"id": "A", "replacement_word": "B")");
        QTest::newRow("trailing comma") << QByteArray(R"({"schema_version": 4,})");
        QTest::newRow("root array") << QByteArray("[{}]");
        QTest::newRow("empty") << QByteArray();
    }
    void readsBytesAsTheJsonTreeDoes()
    {
        QFETCH(QByteArray, bytes);
        // Both readers run on the same bytes and must agree even on whether they are readable at
        // all.
        const auto direct = decodeVocabularyDocument(bytes);
        const auto tree = decodeVocabularyDocumentThroughTree(bytes);
        QCOMPARE(direct.has_value(), tree.has_value());
        if (!tree)
            return;
        QCOMPARE(direct->schemaVersion, tree->schemaVersion);
        QCOMPARE(direct->automaticLearningEnabled, tree->automaticLearningEnabled);
        QCOMPARE(direct->dismissedCorrections, tree->dismissedCorrections);
        QCOMPARE(direct->diagnostics, tree->diagnostics);
        QCOMPARE(direct->entries.size(), tree->entries.size());
        for (qsizetype i = 0; i < tree->entries.size(); ++i) {
            VocabularyEntry a = direct->entries[i];
            VocabularyEntry b = tree->entries[i];
            // An entry without an id gets a fresh one on every read.
            if (!bytes.contains('"' + b.id.toUtf8() + '"'))
                a.id = b.id = QString();
            // Entries are compared through their written JSON, which covers every written key at
            // once; ids found nowhere quoted in the bytes were generated and were blanked above.
            QCOMPARE(asJson(a), asJson(b));
            // Equality of JSON numbers treats -0 and 0 alike, so the sign bits of the two evidence
            // doubles are compared separately; the "numbers" row writes -0 on purpose.
            QCOMPARE(std::signbit(a.positiveEvidence), std::signbit(b.positiveEvidence));
            QCOMPARE(std::signbit(a.negativeEvidence), std::signbit(b.negativeEvidence));
        }
    }

    void missingIdIsAFreshUpperCaseUuid()
    {
        // A non-string id counts as missing, just like an absent one; both get generated ids.
        const auto a = decodeVocabularyEntry(js("{'id':7}"));
        const auto b = decodeVocabularyEntry(js("{}"));
        // Upper-case hexadecimal in 8-4-4-4-12 groups, without braces.
        const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        QVERIFY(uuid.match(a->id).hasMatch());
        QVERIFY(uuid.match(b->id).hasMatch());
        // Two decodes must not share an id, so one is generated per call.
        QVERIFY(a->id != b->id);
    }

    void writesEveryKeySorted()
    {
        VocabularyDocument document;
        document.entries.append(defaultVocabularyEntry());
        // Quotes, backslash, control characters, a non-ASCII letter and a character outside the
        // BMP all have to survive writing and reparsing unchanged.
        document.entries[0].originalWord = QStringLiteral("q\"uote \\ tab\t nl\n bell\u0007 é 😀");
        // 0.1 has no exact binary form, so comparing it after the round trip checks that the
        // writer emits enough digits.
        document.entries[0].positiveEvidence = 0.1;
        document.diagnostics.insert("n", -2);
        const QByteArray bytes = serializeVocabularyDocument(document);
        // Shows the output is indented with four spaces rather than compact.
        QVERIFY(bytes.contains("\n    "));
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        // QJsonObject::keys() comes back sorted whatever the text order, so this only proves which
        // keys exist; the loop below checks their order in the bytes.
        QCOMPARE(root.keys(), (QStringList{"automatic_learning_enabled", "diagnostics", "dismissed_corrections",
                                           "entries", "schema_version"}));
        const QJsonObject entry = root.value("entries").toArray().first().toObject();
        QCOMPARE(entry.size(), 19);
        QCOMPARE(entry.value("original_word").toString(), document.entries[0].originalWord);
        QCOMPARE(entry.value("positive_evidence").toDouble(), 0.1);
        QCOMPARE(root.value("diagnostics").toObject().value("n").toInteger(), -2);
        // Sorted in the text too, not only in Qt's object.
        qsizetype last = -1;
        for (const QString &key : entry.keys()) {
            // Each key's first quoted occurrence must come after the previous key's, e.g.
            // "app_evidence" before "app_name".
            const qsizetype at = bytes.indexOf("\"" + key.toUtf8() + "\"");
            QVERIFY2(at > last, qPrintable(key));
            last = at;
        }
    }

    // The exact bytes written: the runtime and the stores compare files byte for byte.
    void writesExactBytes_data()
    {
        QTest::addColumn<VocabularyDocument>("document");
        QTest::addColumn<QByteArray>("expected");

        // A default document against its fixture pins down the written form of every default.
        VocabularyDocument empty;
        QTest::newRow("empty document") << empty << fixture("written/empty.json");

        VocabularyDocument full;
        full.schemaVersion = 5;
        full.automaticLearningEnabled = false;
        // The minimum is written as -9223372036854775807 - 1 because 9223372036854775808 does not
        // fit a signed 64-bit literal; both extremes exercise integer formatting at its limits.
        full.diagnostics = {{"zeta", -9223372036854775807LL - 1}, {"Alpha", 9223372036854775807LL}, {"é", 0}};
        full.dismissedCorrections = {"heard\u001fsaid", "\u00e9t\u00e9\u001f\u00c9T\u00c9"};
        VocabularyEntry text = defaultVocabularyEntry(QStringLiteral("ID-1"));
        // Quote, backslash, tab, newline, carriage return, other control characters, DEL and slash
        // in one text let the fixture record how each is written.
        text.originalWord = QStringLiteral("q\"uote \\ tab\t nl\n cr\r bell\u0007 us\u001f del\u007f /");
        text.replacementWord = QStringLiteral("caf\u00e9 \U0001F600 \u2028 \u00a0 \uffff");
        text.appName = QStringLiteral("Mail");
        text.createdAt = QStringLiteral("2025-01-02T03:04:05Z");
        text.updatedAt = QStringLiteral("2025-01-02T03:04:06Z");
        text.lastSeenAt = QStringLiteral("2025-01-03T00:00:00Z");
        text.state = QStringLiteral("active");
        text.occurrences = -3;
        text.useCount = 1234567890123;
        text.evidenceIds = {"a", "", "\u00fc"};
        text.casingEvidenceIds = {"c"};
        text.positiveEvidence = 0.1;
        // Negative zero is set on purpose so the fixture records how its sign is written.
        text.negativeEvidence = -0.0;
        text.appEvidence = {{"Slack", 3}, {" Mail ", 2}, {"\u00c9diteur", -1}};
        text.contextTerms = {"Project Apollo"};
        VocabularyEntry numbers = defaultVocabularyEntry(QStringLiteral("ID-2"));
        // A very small and a large fractional double pin down the writer's number formatting.
        numbers.positiveEvidence = 1e-7;
        numbers.negativeEvidence = 123456789.125;
        full.entries = {text, numbers};
        QTest::newRow("every kind of value") << full << fixture("written/every-value.json");

        // Far beyond any first estimate of the size: every unit escaped, in one long text
        // and across many entries.
        VocabularyDocument large;
        large.schemaVersion = 5;
        VocabularyEntry escaped = defaultVocabularyEntry(QStringLiteral("L"));
        escaped.originalWord = QString(70'000, QChar(1));
        // 300 texts of 40 quotes each; every quote is written as two bytes, so each written text
        // is 80 bytes plus its enclosing quotes.
        large.dismissedCorrections = QStringList(300, QString(40, QChar('"')));
        large.entries = QList<VocabularyEntry>(20, escaped);
        // Expected layout: root members indented four spaces, array elements eight and entry
        // members twelve, keys sorted, empty maps and lists as {} and [], and empty strings as "".
        QByteArray entry = "\n"
                           "        {\n"
                           "            \"app_evidence\": {},\n"
                           "            \"app_name\": \"\",\n"
                           "            \"casing_evidence_ids\": [],\n"
                           "            \"context_terms\": [],\n"
                           "            \"created_at\": \"\",\n"
                           "            \"evidence_ids\": [],\n"
                           "            \"id\": \"L\",\n"
                           "            \"last_seen_at\": \"\",\n"
                           "            \"last_used_at\": \"\",\n"
                           "            \"negative_evidence\": 0,\n"
                           "            \"occurrences\": 0,\n"
                           "            \"original_word\": \"" +
                           QByteArray("\\u0001").repeated(70'000) +
                           "\",\n"
                           "            \"positive_evidence\": 0,\n"
                           "            \"replacement_word\": \"\",\n"
                           "            \"scope\": \"global\",\n"
                           "            \"source\": \"manual\",\n"
                           "            \"state\": \"\",\n"
                           "            \"updated_at\": \"\",\n"
                           "            \"use_count\": 0\n"
                           "        }";
        // Each element starts on a new line, commas come before the next line break, and the
        // closing bracket stands alone at four spaces.
        const QByteArray quotes = "\n        \"" + QByteArray("\\\"").repeated(40) + '"';
        QByteArray dismissed = quotes;
        for (int i = 1; i < 300; ++i)
            dismissed += ',' + quotes;
        QByteArray entries = entry;
        for (int i = 1; i < 20; ++i)
            entries += ',' + entry;
        // The document ends with a newline after the closing brace, and no comma follows the last
        // element of any array.
        QTest::newRow("larger than the estimate")
            << large
            << "{\n    \"automatic_learning_enabled\": true,\n    \"diagnostics\": {},\n    \"dismissed_corrections\": "
               "[" +
                   dismissed + "\n    ],\n    \"entries\": [" + entries + "\n    ],\n    \"schema_version\": 5\n}\n";
    }
    void writesExactBytes()
    {
        QFETCH(VocabularyDocument, document);
        QFETCH(QByteArray, expected);
        const QByteArray bytes = serializeVocabularyDocument(document);
        // On a mismatch only the first differing offset and 40 bytes from each side are reported,
        // not the whole texts, which can be megabytes long.
        if (bytes != expected) {
            qsizetype at = 0;
            while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at])
                ++at;
            QFAIL(qPrintable(QStringLiteral("differs at byte %1: written \"%2\", expected \"%3\"")
                                 .arg(at)
                                 .arg(QString::fromUtf8(bytes.mid(at, 40)), QString::fromUtf8(expected.mid(at, 40)))));
        }
    }

    void normalisesGoldenFixtures_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : fixtureNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void normalisesGoldenFixtures()
    {
        QFETCH(QString, name);
        // The byte reader feeds normalising, and the result is compared as JSON objects, so key
        // order and white space do not matter here.
        auto document = decodeVocabularyDocument(fixture(name + ".input.json"));
        QVERIFY(document);
        normalizeVocabularyDocument(*document);
        const QJsonObject actual = asJson(*document);
        const QJsonObject expected = QJsonDocument::fromJson(fixture(name + ".expected.json")).object();
        // A mismatch leaves the actual result beside other test output, where it can be compared
        // with or copied over the expected fixture.
        if (actual != expected) {
            const QString out = testing::outputDirectory("vocabulary") + "/" + name + ".actual.json";
            QFile file(out);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(actual).toJson());
            QFAIL(qPrintable("normalised document differs; see " + out));
        }
    }

    // Reuses the golden test's fixture rows.
    void normalisingIsIdempotentAndRoundTrips_data() { normalisesGoldenFixtures_data(); }
    void normalisingIsIdempotentAndRoundTrips()
    {
        QFETCH(QString, name);
        auto document = decodeVocabularyDocument(fixture(name + ".input.json"));
        normalizeVocabularyDocument(*document);
        // Writing, rereading and normalising again must reproduce these bytes exactly, and the
        // reread entries must equal the normalised ones, so writing drops nothing normalising
        // depends on.
        const QByteArray once = serializeVocabularyDocument(*document);
        auto reread = decodeVocabularyDocument(once);
        QVERIFY(reread);
        QCOMPARE(reread->entries, document->entries);
        normalizeVocabularyDocument(*reread);
        QCOMPARE(serializeVocabularyDocument(*reread), once);
    }

    void newerSchemaIsLeftUnchanged()
    {
        // The fixture has schema version 6, and normalising such a document changes none of its
        // written bytes.
        const auto before = decodeVocabularyDocument(fixture("newer.input.json"));
        auto after = before;
        normalizeVocabularyDocument(*after);
        QCOMPARE(serializeVocabularyDocument(*after), serializeVocabularyDocument(*before));
        QCOMPARE(after->schemaVersion, qint64(6));
    }

    // Two observed contenders for the last of the 128 places, equal but for one key.
    void observedCapRanksByEachKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("secondWins");
        for (const char *key : {"occurrences", "use_count", "state", "updated_at", "created_at", "id", "words"}) {
            QTest::newRow(key) << QString::fromLatin1(key) << true;
        }
        QTest::newRow("all equal keeps document order") << QString() << false;
    }
    void observedCapRanksByEachKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, secondWins);
        VocabularyDocument document;
        document.schemaVersion = 5;
        // The fillers take every place but one with 50 occurrences each, outranking both
        // contenders, so exactly one contender can be kept.
        for (int i = 0; i < kObservedEntriesKept - 1; ++i)
            document.entries.append(observed(QStringLiteral("filler%1").arg(i), 50));
        VocabularyEntry first = observed(QStringLiteral("c"), 3);
        VocabularyEntry second = first;
        // Each branch gives the second the edge on the key under test and the first an edge on a
        // later key, so a ranking that skipped or misordered the tested key would keep the first.
        if (key == "occurrences")
            second.occurrences = 4, first.id = "z"; // the first would win on every later key
        else if (key == "use_count")
            second.useCount = 1, first.state = "active";
        else if (key == "state")
            second.state = "active_legacy", first.updatedAt = "2026";
        else if (key == "updated_at")
            second.updatedAt = "2025-01-02T00:00:00Z", first.createdAt = "2026";
        else if (key == "created_at")
            second.createdAt = "2025-01-02T00:00:00Z", first.id = "z";
        else if (key == "id")
            second.id = "d", first.originalWord = "zz";
        else if (key == "words")
            second.replacementWord = "X", first.replacementWord = "W";
        // Surrogate pairs order above U+FFFF, not below U+E000 as UTF-16 units would.
        if (key == "id")
            first.id = QStringLiteral("c\uFF5E"), second.id = QString::fromUcs4(U"c\U0001F600");
        document.entries.append(first);
        document.entries.append(second);
        normalizeVocabularyDocument(document);
        QCOMPARE(document.entries.size(), kObservedEntriesKept);
        // Kept entries stay in document order and the contenders come last, so the last kept entry
        // is the one that won the final place.
        QCOMPARE(document.entries.last().id, secondWins ? second.id : first.id);
        // observedEntryPrecedes compares two entries by index in the given list; in the all-equal
        // row neither direction precedes.
        QCOMPARE(observedEntryPrecedes({first, second}, 1, 0), secondWins);
        // When the second wins, the first must not also precede it.
        QVERIFY(!observedEntryPrecedes({first, second}, 0, 1) || !secondWins);
    }

    // Contenders for the last place whose stored ranking fields are not yet normalised:
    // they rank as their normalised selves, and what is kept is what normalising every
    // entry first would have kept, byte for byte.
    void observedCapRanksAsNormalised_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("secondWins");
        QTest::newRow("evidence raises occurrences") << QStringLiteral("evidence") << true;
        QTest::newRow("repeated evidence counts once") << QStringLiteral("repeated evidence") << false;
        QTest::newRow("a negative use count counts as none") << QStringLiteral("negative use") << false;
        QTest::newRow("a hint heard often enough is active") << QStringLiteral("promoted hint") << true;
    }
    void observedCapRanksAsNormalised()
    {
        QFETCH(QString, change);
        QFETCH(bool, secondWins);
        VocabularyDocument document;
        document.schemaVersion = 5;
        for (int i = 0; i < kObservedEntriesKept - 1; ++i)
            document.entries.append(observed(QStringLiteral("filler%1").arg(i), 50));
        VocabularyEntry first = observed(QStringLiteral("c"), 3);
        // The second starts with no occurrences, so it can win only through what normalising
        // derives from its other fields.
        VocabularyEntry second = observed(QStringLiteral("d"), 0);
        // The first wins on every key after the one under test.
        first.updatedAt = QStringLiteral("2026-01-01T00:00:00Z");
        if (change == "evidence") {
            // Four evidence ids lift the second above the first's 3 occurrences once normalised.
            second.evidenceIds = {"e1", "e2", "e3", "e4"};
        } else if (change == "repeated evidence") {
            // These ids, one of them padded with spaces, do not lift the second above the first's
            // 3 occurrences, so the first keeps the place on updated_at.
            second.evidenceIds = {"e1", " e1 ", "e1", "e2"};
        } else if (change == "negative use") {
            // With occurrences tied at 3, use counts of -5 and -1 both rank as 0; compared raw, -1
            // would let the second win.
            second.occurrences = 3;
            first.useCount = -5;
            second.useCount = -1;
        } else if (change == "promoted hint") {
            // Three evidence ids with these words make the normalised hint active, which outranks
            // the first's hint while occurrences tie at 3.
            second.originalWord = QStringLiteral("jon smith");
            second.replacementWord = QStringLiteral("Jon Smith");
            second.evidenceIds = {"e1", "e2", "e3"};
        }
        document.entries.append(first);
        document.entries.append(second);
        // A copy whose entries are normalised one by one before the whole document is normalised;
        // both routes must give the same bytes.
        VocabularyDocument entriesFirst = document;
        for (VocabularyEntry &entry : entriesFirst.entries)
            entry = normalizedVocabularyEntry(entry, entriesFirst.schemaVersion);
        normalizeVocabularyDocument(document);
        normalizeVocabularyDocument(entriesFirst);
        QCOMPARE(document.entries.size(), kObservedEntriesKept);
        QCOMPARE(document.entries.last().id, secondWins ? second.id : first.id);
        QCOMPARE(serializeVocabularyDocument(document), serializeVocabularyDocument(entriesFirst));
    }

    void observedCapKeepsDocumentOrder()
    {
        VocabularyDocument document;
        document.schemaVersion = 5;
        QStringList expected;
        for (int i = 0; i < 210; ++i) {
            // Every 21st index from 0 to 189 gives 10 manual entries, none of which the cap
            // removes.
            if (i % 21 == 0) {
                VocabularyEntry manual = defaultVocabularyEntry();
                manual.id = QStringLiteral("m%1").arg(i);
                manual.replacementWord = "Word";
                document.entries.append(manual);
                expected.append(manual.id);
                continue;
            }
            // Scrambled counts: the kept ones are those with the highest counts.
            const qint64 count = (i * 37) % 211;
            document.entries.append(observed(QStringLiteral("o%1").arg(i), count));
        }
        QList<qint64> counts;
        for (const auto &e : document.entries) {
            if (e.source == "observed")
                counts.append(e.occurrences);
        }
        std::sort(counts.begin(), counts.end(), std::greater<>());
        // Count of the last observed entry that fits under the cap; every observed entry at or
        // above it is kept.
        const qint64 threshold = counts.at(kObservedEntriesKept - 1);
        // The manual ids gathered in the first loop are cleared and re-added here, in document
        // order, among the kept observed ones.
        expected.clear();
        for (const auto &e : document.entries) {
            if (e.source != "observed" || e.occurrences >= threshold)
                expected.append(e.id);
        }
        normalizeVocabularyDocument(document);
        // 10 manual entries plus the 128 observed ones kept.
        QCOMPARE(document.entries.size(), 138);
        QCOMPARE(ids(document.entries), expected);
    }

    void dismissedCorrectionsKeepTheLatest()
    {
        VocabularyDocument document;
        for (int i = 0; i < 300; ++i)
            document.dismissedCorrections.append(QStringLiteral("k%1").arg(i));
        // A duplicate of the newest value is put first; after normalising, k299 appears once, at
        // the end, so the later copy is the one kept.
        document.dismissedCorrections.prepend("k299");
        normalizeVocabularyDocument(document);
        // 300 distinct values cut to the latest 256 leave k44 through k299.
        QCOMPARE(document.dismissedCorrections.size(), 256);
        QCOMPARE(document.dismissedCorrections.first(), "k44");
        QCOMPARE(document.dismissedCorrections.last(), "k299");
    }

    void applicationNamesTiedButForCaseHaveAFixedOrder()
    {
        QMap<QString, qint64> evidence;
        // Seven names at 9 plus two at 3 that differ only in case make nine, one more than is
        // kept, so exactly one of the pair is dropped.
        for (const char *name : {"a1", "a2", "a3", "a4", "a5", "a6", "a7"})
            evidence.insert(name, 9);
        evidence.insert("slack", 3);
        evidence.insert("Slack", 3);
        const auto kept = normalizedAppEvidence(evidence);
        QCOMPARE(kept.size(), 8);
        QVERIFY(kept.contains("Slack")); // "S" precedes "s" in code-point order
        // appEvidenceOrder says whether its first argument ranks before its second; with equal
        // counts names compare case-insensitively first, then by code point.
        QVERIFY(!appEvidenceOrder({"slack", 3}, {"Slack", 3}));
        QVERIFY(appEvidenceOrder({"Slack", 3}, {"slack", 3}));
        QVERIFY(appEvidenceOrder({"beta", 3}, {"Gamma", 3})); // case-insensitive before code points
    }

    void contextTermsFollowTheWordRule_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("explicitTerms");
        QTest::addColumn<QStringList>("observedTerms");
        // A curly apostrophe inside a word and a digit starting a word pass only the explicit
        // rule; doubled, leading and trailing straight apostrophes fail both, and the observed
        // list keeps only the two-word term.
        QTest::newRow("apostrophes") << QStringList{"it’s", "o'clock x", "a''b", "ab'", "'ab", "9lives"}
                                     << QStringList{"it’s", "o'clock x", "9lives"} << QStringList{"o'clock x"};
        QTest::newRow("decomposed letters count once")
            << QStringList{QString("e\u0301").repeated(64), QString("e\u0301").repeated(65)}
            << QStringList{QString("e\u0301").repeated(64)} << QStringList();
        // Hyphen and underscore fail both rules, and the single word "東京" passes only the explicit
        // one.
        QTest::newRow("other scripts") << QStringList{"Zürich Straße", "東京", "٣ apples", "a-b", "a_b"}
                                       << QStringList{"Zürich Straße", "東京", "٣ apples"}
                                       << QStringList{"Zürich Straße", "٣ apples"};
        // Only the four latest terms are kept, in their original order.
        QTest::newRow("at most four, latest")
            << QStringList{"a", "b", "c", "d", "e", "B"} << QStringList{"c", "d", "e", "B"} << QStringList();
        // U+2028, U+0085 and CR each reject a term, whether inside it or at its end.
        QTest::newRow("line breaks") << QStringList{"a\u2028b", "a\u0085", "a\rb"} << QStringList() << QStringList();
        // 48 + 1 + 47 = 96 characters pass, and 97 do not.
        QTest::newRow("term limit") << QStringList{QString(48, 'a') + " " + QString(47, 'b'),
                                                   QString(48, 'a') + " " + QString(48, 'b')}
                                    << QStringList{QString(48, 'a') + " " + QString(47, 'b')}
                                    << QStringList{QString(48, 'a') + " " + QString(47, 'b')};
    }
    void contextTermsFollowTheWordRule()
    {
        QFETCH(QStringList, terms);
        QTEST(normalizedContextTerms(terms), "explicitTerms");
        QTEST(normalizedObservedContextTerms(terms), "observedTerms");
    }
};

QUILLMERE_TEST_MAIN(TestVocabularyDocument)
#include "tst_vocabularydocument.moc"
