/*
 * Tests the transcript history reader, writer and the texts derived from one entry. Reading cases
 * go through a temporary file, and each decoded entry, encoded back to a JSON object, is compared
 * with a default record that has the expected keys laid over it. A second group checks that
 * decoding straight from the bytes and decoding through Qt's JSON tree agree on valid and broken
 * input. Other slots cover bytes written by hand, rewrites that keep the file mode and fail as a
 * whole, a stop callback that ends a long decode, the cutting of shown labels, parsing of creation
 * dates and the resolving of clip paths.
 */
#include "TestSupport.h"
#include "runtime_files/FileIO.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptHistoryEntry.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillmere;
using testing::fileMode;
using testing::writeFile;

namespace {

// JSON written with single quotes, so the tests read without escapes.
QByteArray js(const char *text)
{
    // Every single quote is replaced, including one inside a value, so no text written through js
    // can hold an apostrophe.
    return QByteArray(text).replace('\'', '"');
}

// Only uppercase hex in the 8-4-4-4-12 groups, with no braces, matches; every generated id is
// checked against this pattern.
const QRegularExpression kUuidForm(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// The object that encodeTranscriptHistoryEntry is expected to give for an entry with no keys read:
// empty strings and lists, false flags, a duration of 0 and a sample rate of 16000; tests insert
// only the keys they expect to differ.
QJsonObject defaultObject()
{
    return QJsonDocument::fromJson(js("{'id':'', 'created_at':'', 'inserted_text':'', 'recognized_text':'',"
                                      " 'app_name':'', 'window_title':'', 'target_label':'', 'audio_relative_path':'',"
                                      " 'audio_duration_ms':0, 'audio_sample_rate':16000, 'model_name':'',"
                                      " 'preview_model_name':'', 'voice_send_used':false, 'raw_recognition_text':'',"
                                      " 'context_prompt':'', 'context_name_candidates':[], 'context_available':false,"
                                      " 'applied_corrections':[], 'formatting_input_text':'',"
                                      " 'formatting_output_text':'', 'runtime_version':'', 'runtime_build_id':''}"))
        .object();
}

// Every key set to a value of its type.
const char *const kFullRecord =
    "[{'id':'A', 'created_at':'c', 'inserted_text':'i', 'recognized_text':'r', 'app_name':'a', 'window_title':'w',"
    " 'target_label':'t', 'audio_relative_path':'p.wav', 'audio_duration_ms':1500, 'audio_sample_rate':48000,"
    " 'model_name':'m', 'preview_model_name':'pm', 'voice_send_used':true, 'raw_recognition_text':'raw',"
    " 'context_prompt':'cp', 'context_name_candidates':['Ann','Bo'], 'context_available':true,"
    " 'applied_corrections':[['a','b'],[]], 'formatting_input_text':'fi', 'formatting_output_text':'fo',"
    " 'runtime_version':'1.2', 'runtime_build_id':'b7'}]";

TranscriptHistoryEntry entryFrom(const QByteArray &json)
{
    // Text that is not a JSON object gives an empty object here, so such input decodes to an
    // all-default entry.
    return decodeTranscriptHistoryEntry(QJsonDocument::fromJson(json).object());
}

// The history as read from the bytes and as read through Qt's JSON tree: the same records,
// field by field; an id made on read is fresh each time either way.
void compareWithTree(const QByteArray &bytes)
{
    // Both decoders run on the same bytes; a fault in either shows up as a mismatch.
    const std::optional<TranscriptHistory> read = decodeTranscriptHistory(bytes);
    const std::optional<TranscriptHistory> tree = decodeTranscriptHistoryThroughTree(bytes);
    // Both must agree on unreadable input before any records are compared.
    QCOMPARE(read.has_value(), tree.has_value());
    if (!tree)
        return;
    QCOMPARE(read->size(), tree->size());
    for (qsizetype i = 0; i < tree->size(); ++i) {
        // A copy, because its id is overwritten below.
        TranscriptHistoryEntry a = read->at(i);
        const TranscriptHistoryEntry &b = tree->at(i);
        QCOMPARE(a.idGeneratedOnRead, b.idGeneratedOnRead);
        // Each read makes its own id, so the direct read's id only has to have the UUID form; it
        // is then replaced by the tree's id so the rest can be compared whole.
        if (b.idGeneratedOnRead) {
            QVERIFY2(kUuidForm.match(a.id).hasMatch(), qPrintable(a.id));
            a.id = b.id;
        }
        // The encoded objects show which key differs when this fails; the equality operator is
        // then checked as well.
        QCOMPARE(encodeTranscriptHistoryEntry(a), encodeTranscriptHistoryEntry(b));
        QVERIFY(a == b);
    }
}

} // namespace

// Each slot works on its own temporary files or on bytes in memory, so the slots do not depend on
// each other's order.
class TestTranscriptHistory : public QObject
{
    Q_OBJECT

private slots:
    // `expected` holds, per entry, the keys that differ from the default record; an
    // entry without "id" there must carry a generated one. "unreadable" reads as nothing.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("expected");
        // Unlike the empty file below, an empty array is a readable, empty history.
        QTest::newRow("empty history") << QByteArray("[]") << QByteArray("[]");
        QTest::newRow("empty file") << QByteArray("") << QByteArray("unreadable");
        QTest::newRow("truncated") << js("[{'id':'A','inserted_text':'hel") << QByteArray("unreadable");
        QTest::newRow("not JSON") << QByteArray("hello") << QByteArray("unreadable");
        // The root has to be an array; entries wrapped in an object are not looked for.
        QTest::newRow("root object holding entries") << js("{'entries':[{'id':'A'}]}") << QByteArray("unreadable");
        // A single element that is not an object makes the whole file unreadable; the element is
        // not just skipped.
        QTest::newRow("a number empties the list") << js("[{'id':'A'}, 3]") << QByteArray("unreadable");
        QTest::newRow("null empties the list") << js("[null, {'id':'A'}]") << QByteArray("unreadable");
        // No id key in the expected overrides, so the entry must carry a generated id and defaults
        // everywhere else.
        QTest::newRow("empty object: all defaults") << QByteArray("[{}]") << QByteArray("[{}]");
        // The same record serves as input and as expected overrides, so every key must come back
        // exactly as written.
        QTest::newRow("every field read") << js(kFullRecord) << js(kFullRecord);
        // Each key of the wrong JSON type falls back to its own default. An id of 7 counts as
        // absent, so one is generated, and a list holding one wrong element is dropped whole.
        QTest::newRow("wrong types keep defaults")
            << js("[{'id':7,'inserted_text':5,'audio_duration_ms':'12','voice_send_used':1,"
                  " 'audio_sample_rate':null,'context_name_candidates':['a',2],'applied_corrections':[['a'],'b'],"
                  " 'context_available':'true'}]")
            << QByteArray("[{}]");
        // 1.5 is not integral and 1e20 does not fit in 64 bits, so both keep their defaults; 6.0
        // is read as 6, and -5 is kept because the sign is not checked.
        QTest::newRow("integers: integral only, in range")
            << js("[{'id':'A','audio_duration_ms':1.5,'audio_sample_rate':1e20},"
                  " {'id':'B','audio_duration_ms':6.0,'audio_sample_rate':-5}]")
            << js("[{'id':'A'},{'id':'B','audio_duration_ms':6,'audio_sample_rate':-5}]");
        // Unknown keys vanish from the encoded form, and two records with the same id both stay.
        QTest::newRow("other keys dropped, duplicate ids kept")
            << js("[{'id':'A','extra':{'x':1}},{'id':'A','inserted_text':'two'}]")
            << js("[{'id':'A'},{'id':'A','inserted_text':'two'}]");
        // A present but empty id is kept as it is and not replaced by a generated one.
        QTest::newRow("empty id kept as stored") << js("[{'id':''}]") << js("[{'id':''}]");
    }
    void reading()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("history.json"));
        writeFile(path, document);

        // Reads through a file path so that the file-level reader is covered, not only the byte
        // decoder.
        const std::optional<TranscriptHistory> read = readTranscriptHistoryFile(path);
        if (expected == "unreadable") {
            QVERIFY(!read);
            // The loading wrapper turns an unreadable file into an empty list instead of nothing.
            QVERIFY(loadTranscriptHistory(path).isEmpty());
            return;
        }
        QVERIFY(read);
        // QCOMPARE inside the helper returns only from the helper, so currentTestFailed is checked
        // to stop this slot too.
        compareWithTree(document);
        if (QTest::currentTestFailed())
            return;
        const QJsonArray wanted = QJsonDocument::fromJson(expected).array();
        QCOMPARE(read->size(), wanted.size());
        for (qsizetype i = 0; i < read->size(); ++i) {
            const TranscriptHistoryEntry &entry = read->at(i);
            // Starts from the full default object, so any key the decoder sets unexpectedly shows
            // in the comparison.
            QJsonObject want = defaultObject();
            const QJsonObject overrides = wanted.at(i).toObject();
            for (auto it = overrides.begin(); it != overrides.end(); ++it)
                want.insert(it.key(), it.value());
            // The expected data marks a generated id by leaving the id key out.
            const bool generated = !overrides.contains(QLatin1String("id"));
            QCOMPARE(entry.idGeneratedOnRead, generated);
            if (generated) {
                QVERIFY2(kUuidForm.match(entry.id).hasMatch(), qPrintable(entry.id));
                // A generated id cannot be predicted, so the one read is copied into the expected
                // object.
                want.insert(QStringLiteral("id"), entry.id);
            }
            QCOMPARE(encodeTranscriptHistoryEntry(entry), want);
        }
        // The file is only read.
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>(document));
    }

    // The file's bytes are written by hand: every value must parse back as it was.
    void writtenBytesParseBack()
    {
        // Starts from makeDefault and then sets the fields most likely to trip a hand-written
        // encoder.
        TranscriptHistoryEntry full = TranscriptHistoryEntry::makeDefault();
        // The text covers JSON's escaped characters, control characters including NUL and BEL,
        // DEL, BMP text outside ASCII, an astral character stored as a surrogate pair, and U+2028;
        // a standard parser must read all of them back.
        full.inserted_text = QStringLiteral("quote \" backslash \\ slash / tab \t lf \n cr \r bell \a nul ") +
                             QChar(0) + QStringLiteral(" del \x7f \u00e9 \u65e5\u672c ") +
                             QString::fromUcs4(U"\U0001F600") + QChar(0x2028);
        full.app_name = QStringLiteral("Mail");
        // An empty inner list, a one-element inner list and a value holding quotes.
        full.applied_corrections = {{QStringLiteral("a"), QStringLiteral("\"b\"")}, {}, {QStringLiteral("c")}};
        // A null QString in the list has to come back as an empty string.
        full.context_name_candidates = {QStringLiteral("Ann"), QString()};
        full.audio_duration_ms = -5;
        // Needs more than 32 bits, so a 32-bit path in the encoder would show here.
        full.audio_sample_rate = 1'234'567'890'123;
        full.voice_send_used = true;
        full.context_available = true;
        // The second entry is value-initialised, not built with makeDefault.
        const TranscriptHistory entries{full, TranscriptHistoryEntry{}};

        const QByteArray bytes = encodeTranscriptHistory(entries);
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        // Qt's parser has to accept the hand-written bytes without any error.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(document.array().size(), 2);
        for (qsizetype i = 0; i < entries.size(); ++i)
            QCOMPARE(document.array().at(i).toObject(), encodeTranscriptHistoryEntry(entries[i]));
        QCOMPARE(decodeTranscriptHistory(bytes), std::optional<TranscriptHistory>(entries));
        // An empty history must encode to bytes that decode to an empty list, not to nothing.
        QCOMPARE(decodeTranscriptHistory(encodeTranscriptHistory({})),
                 std::optional<TranscriptHistory>(TranscriptHistory{}));
    }

    void missingFileAndHugeTexts()
    {
        QTemporaryDir dir;
        // A missing file reads as nothing, while the loading wrapper gives an empty list.
        QVERIFY(!readTranscriptHistoryFile(dir.filePath(QStringLiteral("none.json"))));
        QVERIFY(loadTranscriptHistory(dir.filePath(QStringLiteral("none.json"))).isEmpty());

        // 1 << 20 is 1,048,576 characters; stored texts are read whole, with no cut.
        const QString huge(1 << 20, u'w');
        const QString path = dir.filePath(QStringLiteral("big.json"));
        QJsonObject object{{QStringLiteral("id"), QStringLiteral("A")}, {QStringLiteral("inserted_text"), huge}};
        writeFile(path, QJsonDocument(QJsonArray{object}).toJson());
        const TranscriptHistory read = loadTranscriptHistory(path);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().inserted_text, huge);
    }

    // Read straight from the bytes where that is sure to give what Qt's JSON tree gives,
    // through the tree otherwise: the same history either way, and nothing for the same files.
    void readsBytesAsTheJsonTreeDoes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Raw bytes with no quote swapping: one object whose first member is id "A", followed by
        // the members given.
        const auto record = [](const char *members) { return QByteArray("[{\"id\": \"A\", ") + members + "}]"; };

        // mid(1).chopped(1) strips the outer brackets of the full record, leaving the single
        // object for entryFrom.
        TranscriptHistoryEntry full = entryFrom(js(kFullRecord).mid(1).chopped(1));
        full.inserted_text = QStringLiteral("quote \" backslash \\ slash / tab \t nul ") + QChar(0) +
                             QStringLiteral(" \u00e9 \u65e5\u672c ") + QString::fromUcs4(U"\U0001F600") + QChar(0x2028);
        // Both 64-bit extremes must survive; the maximum is not exactly representable as a double,
        // so it cannot be routed through one.
        full.audio_duration_ms = std::numeric_limits<qint64>::min();
        full.audio_sample_rate = std::numeric_limits<qint64>::max();
        // The middle entry has a generated id and the last has an empty name candidate.
        const TranscriptHistory written{full, entryFrom("{}"),
                                        entryFrom(js("{'id':'B','context_name_candidates':['']}"))};
        QJsonArray array;
        for (const TranscriptHistoryEntry &e : written)
            array.append(encodeTranscriptHistoryEntry(e));
        // The same entries in the hand-written, compact and indented layouts, then irregular
        // whitespace.
        QTest::newRow("as written here") << encodeTranscriptHistory(written);
        QTest::newRow("as Qt writes it, compact") << QJsonDocument(array).toJson(QJsonDocument::Compact);
        QTest::newRow("as Qt writes it, indented") << QJsonDocument(array).toJson(QJsonDocument::Indented);
        QTest::newRow("odd white space") << QByteArray("\r\n\t[ {\"id\" :\"A\" ,\"app_name\":\"M\"}\n,\t{ } ]\n ");

        // From here the rows are malformed, and both readers must reject every one of them.
        QTest::newRow("truncated after an element") << js("[{'id':'A'},");
        QTest::newRow("truncated in a key") << QByteArray("[{\"id");
        QTest::newRow("trailing comma in a record") << js("[{'id':'A',}]");
        QTest::newRow("trailing comma in the list") << js("[{'id':'A'},]");
        QTest::newRow("missing colon") << js("[{'id' 'A'}]");
        QTest::newRow("bare word") << QByteArray("[{\"id\": A}]");
        QTest::newRow("misspelt literal") << record("\"voice_send_used\": tru");
        QTest::newRow("trailing text") << QByteArray("[] x");
        QTest::newRow("second root") << QByteArray("[][]");
        // A byte order mark before the root makes the file unreadable for both readers.
        QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf[{\"id\": \"A\"}]");
        QTest::newRow("root string") << QByteArray("\"[]\"");
        QTest::newRow("root number") << QByteArray("3");
        QTest::newRow("elements that are not objects") << QByteArray("[[], \"x\", true]");
        // 2000 nested arrays; the tree reader fails on this, and the direct reader has to fail
        // too.
        QTest::newRow("nesting past Qt's limit") << QByteArray(2000, '[') + QByteArray(2000, ']');

        QTest::newRow("escapes") << record(
            "\"inserted_text\": \"q\\\"\\\\\\/\\b\\f\\n\\r\\tx\\u00e9\\u20AC\\u0000\\u001f\"");
        QTest::newRow("surrogate pairs escaped")
            << record(R"("inserted_text": "a\ud83d\ude00b\uD83D\uDE01\ud83d\ude02", "app_name": "\u65e5\u672c")");
        // A high surrogate followed by a full pair; both readers must treat the extra half alike.
        QTest::newRow("high surrogates escaped twice") << record(R"("inserted_text": "\ud83d\ud83d\ude00")");
        QTest::newRow("lone surrogates escaped")
            << record(R"("inserted_text": "\ud83d", "app_name": "\ude00x", "window_title": "\ude00\ud83d")");
        QTest::newRow("unknown escape") << record(R"("inserted_text": "\x41")");
        QTest::newRow("short unicode escape") << record(R"("inserted_text": "\u12")");
        // Two-, three- and four-byte UTF-8 sequences written raw.
        QTest::newRow("raw UTF-8") << record("\"inserted_text\": \"Caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80\"");
        QTest::newRow("U+FEFF opening a text")
            << record("\"inserted_text\": \"\xef\xbb\xbfhi\", \"app_name\": \"\xef\xbb\xbf\"");
        QTest::newRow("U+FEFF opening a text with escapes")
            << record("\"inserted_text\": \"\xef\xbb\xbf\xef\xbb\xbf\\n\", \"app_name\": \"\\ufeffM\"");
        QTest::newRow("U+FEFF inside a text") << record("\"inserted_text\": \"a\xef\xbb\xbf\", \"app_name\": "
                                                        "\"\\n\xef\xbb\xbf\", \"window_title\": \"\\u00e9\\ufeff\"");
        QTest::newRow("U+FEFF opening a key") << record("\"\xef\xbb\xbfinserted_text\": \"x\"");
        // Each of the following rows holds invalid UTF-8 or a raw character that JSON does not
        // allow inside a string.
        QTest::newRow("cut UTF-8") << record("\"inserted_text\": \"Caf\xc3\"");
        QTest::newRow("overlong UTF-8") << record("\"inserted_text\": \"\xc0\xaf\"");
        QTest::newRow("encoded surrogate") << record("\"inserted_text\": \"\xed\xa0\x80\"");
        QTest::newRow("byte FF") << record("\"inserted_text\": \"\xff\"");
        QTest::newRow("raw control character") << record("\"inserted_text\": \"a\tb\"");
        QTest::newRow("raw DEL") << record("\"inserted_text\": \"a\x7f\"");

        // A text written as the record before wrote it is shared with that record's.
        QTest::newRow("texts repeated from the record before")
            << js("[{'app_name':'Notes','window_title':'Draft','model_name':'m','id':'A'},"
                  " {'app_name':'Notes','window_title':'Drafts','model_name':'m','id':'A'},"
                  " {'app_name':'Note','window_title':'Draft','model_name':7,'id':'AB'},"
                  " {'app_name':'Notes','model_name':'m','window_title':'Draft','id':['A']},"
                  " {'app_name':'Notes','window_title':'','id':'A'}]");
        QTest::newRow("escaped texts repeated from the record before")
            << QByteArray(R"([{"app_name": "a"bé"}, {"app_name": "a"bé"}, {"app_name": "a"béx"},)"
                          R"( {"app_name": "a"b"}, {"app_name": "a"bé"}, {"app_name": "a"bé"}])");
        // The exact 64-bit limits are read; -0 reads as 0.
        QTest::newRow("integers at the edges")
            << js("[{'audio_duration_ms':9223372036854775807,'audio_sample_rate':-9223372036854775808},"
                  " {'audio_duration_ms':-0,'audio_sample_rate':0}]");
        // One past either limit, and a number ten times the maximum, must be treated the same as
        // the tree treats them.
        QTest::newRow("integers beyond 64 bits")
            << js("[{'audio_duration_ms':9223372036854775808,'audio_sample_rate':-9223372036854775809},"
                  " {'audio_duration_ms':92233720368547758070}]");
        // 6.0 and 1E2 are integral; 2.5e1 is 25 and 0.0 is 0.
        QTest::newRow("integral fractions and exponents") << js(
            "[{'audio_duration_ms':6.0,'audio_sample_rate':1E2},{'audio_duration_ms':2.5e1,'audio_sample_rate':0.0}]");
        QTest::newRow("fractions and huge numbers") << js("[{'audio_duration_ms':1.5,'audio_sample_rate':1e20}]");
        // 1e400 overflows a double.
        QTest::newRow("number past a double") << js("[{'audio_duration_ms':1e400}]");
        // Grammar errors in numbers: a leading zero, a lone minus and a dot with no digits.
        QTest::newRow("leading zero") << record("\"audio_duration_ms\": 01");
        QTest::newRow("bare minus") << record("\"audio_duration_ms\": -");
        QTest::newRow("fraction without digits") << record("\"audio_duration_ms\": 1.");

        // Every kind of wrong type, in scalars, lists and the elements of lists.
        QTest::newRow("wrong types") << js(
            "[{'id':null,'created_at':1,'app_name':['a'],'window_title':{},'audio_duration_ms':'5',"
            " 'audio_sample_rate':true,'voice_send_used':'true','context_available':0,"
            " 'context_name_candidates':'Ann','applied_corrections':['a']},"
            " {'id':7,'context_name_candidates':['a',null],'applied_corrections':[['a',1]]},"
            " {'id':['A'],'context_name_candidates':{},'applied_corrections':[[],'b']}]");
        QTest::newRow("lists") << js(
            "[{'context_name_candidates':[],'applied_corrections':[]},"
            " {'context_name_candidates':['a','','b'],'applied_corrections':[[],['x','y'],['z']]}]");
        QTest::newRow("booleans") << js("[{'voice_send_used':true,'context_available':false},"
                                        " {'voice_send_used':null,'context_available':true}]");
        // A missing id is generated; an empty id is kept, with or without other keys.
        QTest::newRow("missing id, empty id") << js("[{},{'id':''},{'id':'','app_name':'M'},{'app_name':'M'}]");

        // For a repeated key both readers must keep the same one of the two values.
        QTest::newRow("key repeated") << js("[{'id':'A','inserted_text':'one','inserted_text':'two'}]");
        QTest::newRow("key repeated, other type") << js("[{'audio_duration_ms':'x','audio_duration_ms':5}]");
        QTest::newRow("id repeated") << js("[{'id':5,'id':'B'}]");
        QTest::newRow("other key repeated") << js("[{'id':'A','x':1,'x':'2'}]");
        QTest::newRow("key escaped") << record(R"("inserted_\u0074ext": "A")");
        // Keys that differ from known keys only by case, trailing space, a suffix or by being
        // empty are unknown and dropped.
        QTest::newRow("other keys") << js("[{'ID':'B','id ':'C','':1,'idx':2,'app_name':'M','app_names':'N'}]");
        QTest::newRow("key outside ASCII") << record("\"caf\xc3\xa9\": 1, \"\xe6\x97\xa5\": [\"x\"]");
        QTest::newRow("key not UTF-8") << record("\"caf\xc3\": 1");
        QTest::newRow("unknown members") << record(
            R"("extra": {"a": [1, {"b": null}], "c": "\u00e9", "d": -1.5e-3}, "z": false)");
        QTest::newRow("deeply nested unknown member")
            << record((QByteArray(R"("extra": )") + QByteArray(100, '[') + QByteArray(100, ']')).constData());
    }
    void readsBytesAsTheJsonTreeDoes()
    {
        QFETCH(QByteArray, bytes);
        // Each row only has to agree with the tree; the rows above already fix what the tree
        // gives.
        compareWithTree(bytes);
    }

    void generatedIdsDifferOnEveryRead()
    {
        const QByteArray bytes("[{}]");
        const QString first = decodeTranscriptHistory(bytes)->first().id;
        // Two reads of the same id-less bytes must never give the same id.
        QVERIFY(first != decodeTranscriptHistory(bytes)->first().id);
    }

    void rewriteNormalisesAndKeepsMode()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("h.json"));
        // The extra key and the wrongly typed sample rate test that a rewrite stores only what was
        // read.
        writeFile(path, js("[{'extra':true,'inserted_text':'kept','audio_sample_rate':'x'}]"));
        // An unusual mode, so a rewrite that reset it would show.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        const TranscriptHistory read = loadTranscriptHistory(path);
        QString error;
        QVERIFY2(writeTranscriptHistory(read, path, &error), qPrintable(error));

        QCOMPARE(fileMode(path), mode_t(0640));
        const QJsonArray written = QJsonDocument::fromJson(*fileio::readFile(path)).array();
        QCOMPARE(written.size(), 1);
        // The sample rate is back at its default and the extra key is gone.
        QJsonObject want = defaultObject();
        want.insert(QStringLiteral("inserted_text"), QStringLiteral("kept"));
        want.insert(QStringLiteral("id"), read.first().id);
        QCOMPARE(written.first().toObject(), want);
        // The generated id is stored from now on.
        QCOMPARE(loadTranscriptHistory(path).first().id, read.first().id);
        // Once stored, the id no longer counts as generated.
        QVERIFY(!loadTranscriptHistory(path).first().idGeneratedOnRead);
    }

    void rewriteCreatesFolderAndFailsWhole()
    {
        QTemporaryDir dir;
        // Neither a nor a/b exists yet; the write has to create both folders.
        const QString path = dir.filePath(QStringLiteral("a/b/h.json"));
        QVERIFY(writeTranscriptHistory({entryFrom(js("{'id':'A'}"))}, path));
        QCOMPARE(loadTranscriptHistory(path).first().id, QStringLiteral("A"));

        const QByteArray before = *fileio::readFile(path);
        QString error;
        bool written = true;
        {
            // The predicate fails every atomic write while this object lives; the scope ends it
            // before the checks below.
            const testing::ScopedAtomicWriteFailure fullDisk([](const QString &) { return true; });
            written = writeTranscriptHistory({}, path, &error);
        }
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        // A failed write leaves the earlier bytes untouched.
        QCOMPARE(fileio::readFile(path), std::optional<QByteArray>(before));
    }

    void derivedTexts_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("recognized");
        QTest::addColumn<QString>("appLabel");
        // The window label is optional, so "-" stands for having none.
        QTest::addColumn<QString>("windowLabel"); // "-" for none
        // Formatted output is trimmed and shown first; the recognised text is taken from its own
        // field.
        QTest::newRow("formatted output wins")
            << js("{'formatting_output_text':' Out\\n','inserted_text':'in','recognized_text':'rec',"
                  " 'app_name':'Mail','window_title':'Inbox'}")
            << "Out"
            << "rec"
            << "Mail"
            << "Inbox";
        // Blank output, NBSP included, falls back to the trimmed inserted text. A blank app name
        // falls back to the trimmed target label, and a window title equal to that label gives no
        // window label.
        QTest::newRow("blank output falls to inserted text")
            << js("{'formatting_output_text':' \\u00a0\\n','inserted_text':'  word  ',"
                  " 'app_name':' ','target_label':' Terminal ','window_title':'Terminal'}")
            << "word"
            << "word"
            << "Terminal"
            << "-";
        // U+2028 counts as blank; with no app name or target label the label is "Current App".
        QTest::newRow("all blank") << js("{'inserted_text':'\\u2028','recognized_text':' '}") << ""
                                   << ""
                                   << "Current App"
                                   << "-";
        // U+0085 and CRLF are trimmed; "mail" differs from "Mail" in case only, and is still shown
        // as a window label.
        QTest::newRow("recognized only")
            << js("{'recognized_text':'\\u0085heard\\r\\n','window_title':'mail','app_name':'Mail'}") << "heard"
            << "heard"
            << "Mail"
            << "mail";
    }
    void derivedTexts()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QString, display);
        QFETCH(QString, recognized);
        QFETCH(QString, appLabel);
        QFETCH(QString, windowLabel);
        const TranscriptHistoryEntry e = entryFrom(entry);
        QCOMPARE(entryDisplayText(e), display);
        QCOMPARE(entryRecognizedText(e), recognized);
        QCOMPARE(entryAppLabel(e), appLabel);
        QCOMPARE(entryWindowLabel(e).value_or(QStringLiteral("-")), windowLabel);
    }

    // A long decode asks whether to stop every so many records; told to, it ends at once
    // with nothing, and does not go on through the JSON tree instead.
    void decodeStopsWhenAsked_data()
    {
        QTest::addColumn<bool>("throughTree");
        QTest::newRow("direct") << false;
        QTest::newRow("through the tree") << true;
    }
    void decodeStopsWhenAsked()
    {
        QFETCH(bool, throughTree);
        QJsonArray array;
        // Three intervals' worth of records, so the callback is asked more than once.
        for (qsizetype i = 0; i < 3 * kHistoryDecodeStopInterval; ++i)
            array.append(QJsonObject{{QStringLiteral("id"), QString::number(i)}});
        const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
        const auto decode = [&](const HistoryDecodeStop &stop) {
            return throughTree ? decodeTranscriptHistoryThroughTree(bytes, stop) : decodeTranscriptHistory(bytes, stop);
        };
        int asked = 0;
        // Answering yes on the second ask must end with nothing, and exactly two asks show that
        // nothing further ran, no tree read included.
        QVERIFY(!decode([&] { return ++asked == 2; }));
        QCOMPARE(asked, 2);
        asked = 0;
        // Never stopping: 3 × interval records give exactly three asks, one per interval.
        const auto whole = decode([&] { return ++asked < 0; });
        QVERIFY(whole);
        QCOMPARE(whole->size(), 3 * kHistoryDecodeStopInterval);
        QCOMPARE(asked, 3);
    }

    // The runtime may write megabytes into any text; what is shown is cut, what is stored is not.
    void derivedTextsAreCut()
    {
        // 400,000 repeats of five characters, two million in all.
        const QString huge = QStringLiteral("word ").repeated(400'000);
        TranscriptHistoryEntry e;
        e.app_name = huge;
        // The title differs from the app name only past the point where both are cut.
        e.window_title = huge + u'x';
        e.recognized_text = huge;
        const QString app = entryAppLabel(e);
        QCOMPARE(app.size(), kEntryLabelMaxLength);
        // The label keeps limit − 1 characters and ends in an ellipsis, so it is exactly the limit
        // long.
        QCOMPARE(app, huge.first(kEntryLabelMaxLength - 1) + QChar(0x2026));
        // Compared whole: a title that differs from the application only past the cut shows.
        QCOMPARE(entryWindowLabel(e).value_or(QString()), app);
        // The shown text falls back to the recognised text and is cut to its own limit.
        QCOMPARE(entryDisplayText(e).size(), kEntryTextMaxLength);
        QCOMPARE(entryRecognizedText(e), entryDisplayText(e));
        // The stored field is never shortened.
        QCOMPARE(encodeTranscriptHistoryEntry(e).value(QStringLiteral("app_name")).toString(), huge);

        // A cut never leaves half of a surrogate pair.
        e.app_name = QString(kEntryLabelMaxLength - 2, u'a') + QString::fromUcs4(U"\U0001F600").repeated(4);
        QCOMPARE(entryAppLabel(e), QString(kEntryLabelMaxLength - 2, u'a') + QChar(0x2026));
        // At the limit, nothing is cut.
        e.app_name = QString(kEntryLabelMaxLength, u'b');
        QCOMPARE(entryAppLabel(e), e.app_name);
    }

    void createdDate_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("utc"); // empty: no date
        // The fraction keeps its 250 ms.
        QTest::newRow("fraction and Z") << "2025-03-04T10:20:30.250Z"
                                        << "2025-03-04T10:20:30.250Z";
        // +01:00 means one hour ahead, so one hour is subtracted to get UTC.
        QTest::newRow("no fraction, offset") << "2025-03-04T10:20:30+01:00"
                                             << "2025-03-04T09:20:30.000Z";
        // 23:59:59 at −02:30 is 02:29:59 the next day, and the fraction is kept to three digits.
        QTest::newRow("long fraction, negative offset") << "2025-03-04T23:59:59.123456-02:30"
                                                        << "2025-03-05T02:29:59.123Z";
        // From here on, each form the parser must refuse gives no date.
        QTest::newRow("space for T, no zone") << "2025-03-04 10:20:30"
                                              << "";
        QTest::newRow("no zone") << "2025-03-04T10:20:30"
                                 << "";
        QTest::newRow("surrounding blank") << " 2025-03-04T10:20:30Z"
                                           << "";
        QTest::newRow("impossible date") << "2025-02-30T10:20:30Z"
                                         << "";
        QTest::newRow("offset without colon") << "2025-03-04T10:20:30+0100"
                                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("one fraction digit") << "2025-03-04T10:20:30.5Z"
                                            << "2025-03-04T10:20:30.500Z";
        QTest::newRow("dot without digits") << "2025-03-04T10:20:30.Z"
                                            << "";
        QTest::newRow("trailing text") << "2025-03-04T10:20:30Zx"
                                       << "";
        QTest::newRow("offset minutes out of range") << "2025-03-04T10:20:30+01:60"
                                                     << "";
        // 23:59:59.5 at +00:30 is 23:29:59.5 UTC, before the epoch, so the milliseconds since the
        // epoch are negative.
        QTest::newRow("before 1970, fraction") << "1969-12-31T23:59:59.5+00:30"
                                               << "1969-12-31T23:29:59.500Z";
    }
    void createdDate()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, utc);
        TranscriptHistoryEntry e;
        e.created_at = createdAt;
        const std::optional<QDateTime> date = entryCreatedDate(e);
        // An empty string stands for no date.
        QCOMPARE(date ? date->toUTC().toString(Qt::ISODateWithMs) : QString(), utc);
        // The fast form used to sort a page into days reads the same instant.
        QCOMPARE(entryCreatedMSecsSinceEpoch(e), date ? std::optional(date->toMSecsSinceEpoch()) : std::nullopt);
    }

    void clipPaths()
    {
        // Used as a plain directory path; files and links are made under it.
        const QString audio = paths::transcriptAudioDirectoryURL();
        QVERIFY(QDir().mkpath(audio + QStringLiteral("/day")));
        writeFile(audio + QStringLiteral("/day/a.wav"), "RIFF");
        QTemporaryDir outside;
        writeFile(outside.filePath(QStringLiteral("secret")), "x");
        // A link inside the audio folder that leads to a file outside it.
        QVERIFY(QFile::link(outside.filePath(QStringLiteral("secret")), audio + QStringLiteral("/out.wav")));
        QVERIFY(QFile::link(audio + QStringLiteral("/day/a.wav"), audio + QStringLiteral("/in.wav")));
        // A FIFO, which exists but is not a regular file.
        QVERIFY(::mkfifo(QFile::encodeName(audio + QStringLiteral("/fifo.wav")).constData(), 0600) == 0);

        // hasURL: entryAudioURL gives a path; usable: usableClipPath accepts the clip.
        struct Case {
            const char *relative;
            bool hasURL;
            bool usable;
        };
        // Blank, absolute and climbing paths get no URL. A link leading out, a FIFO, a missing
        // file, a directory and a name that merely starts with ".." get a URL but are not usable,
        // and a link that stays inside is usable.
        const Case cases[] = {
            {"day/a.wav", true, true},     {" day/a.wav\n", true, true},
            {"   ", false, false},         {"", false, false},
            {"/etc/passwd", false, false}, {"../secret", false, false},
            {"day/../../x", false, false}, {"out.wav", true, false},
            {"in.wav", true, true},        {"fifo.wav", true, false},
            {"missing.wav", true, false},  {"day", true, false},
            {"..hidden.wav", true, false},
        };
        for (const Case &c : cases) {
            TranscriptHistoryEntry e;
            e.audio_relative_path = QString::fromUtf8(c.relative);
            const std::optional<QString> url = entryAudioURL(e);
            QVERIFY2(url.has_value() == c.hasURL, c.relative);
            if (url)
                QCOMPARE(*url, audio + u'/' + e.audio_relative_path.trimmed());
            QVERIFY2(usableClipPath(e).has_value() == c.usable, c.relative);
        }
    }
};

// The moc include below is needed because the test class is declared in this source file with
// Q_OBJECT.
QUILLMERE_TEST_MAIN(TestTranscriptHistory)
#include "tst_transcripthistory.moc"
