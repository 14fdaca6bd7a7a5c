/*
 * Tests TranscriptAudioPlayer's playing state against a fake clip backend installed by
 * testing::ScopedClipPlayback, plus two cases that run without the fake. Data-driven rows run
 * togglePlayback and the fake players' finish() in sequence, then flush posted events and compare
 * the playing entry, the clips the fake reports as playing, the number of playingEntryIDChanged
 * emissions and the ids passed to playbackFailed. Another test checks that a symbolic link out of
 * the audio folder never reaches the backend, and the last two write a generated WAV or a text
 * file into the audio folder and wait for playback to end.
 */
#include "PlatformDoubles.h"
#include "TestSupport.h"
#include "platform/ClipPlayback.h"
#include "runtime_files/SharedPaths.h"
#include "transcripts/TranscriptAudioPlayer.h"

#include <QAudioDevice>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QtEndian>

using namespace quillmere;

namespace {

// Joins the audio directory string from paths and the clip name with a single slash.
QString clipPath(const QString &name)
{
    return paths::transcriptAudioDirectoryURL() + u'/' + name;
}

template<typename T>
void appendLittleEndian(QByteArray &bytes, T value)
{
    // qToLittleEndian writes the value's bytes in little-endian order into raw, the order WAV
    // fields use whatever the host byte order.
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, sizeof(T));
}

// A mono 16-bit PCM WAV of a quiet tone.
QByteArray wavBytes(int sampleRate, int milliseconds)
{
    // For 16000 Hz and 200 ms this is 3200 samples and 6400 data bytes, giving a RIFF size of 36 +
    // 6400 = 6436.
    const quint32 samples = quint32(sampleRate) * quint32(milliseconds) / 1000;
    QByteArray bytes("RIFF");
    appendLittleEndian<quint32>(bytes, 36 + samples * 2);
    bytes.append("WAVEfmt ");
    // The fmt chunk is 16 bytes: PCM format 1, one channel, the sample rate, a byte rate of rate
    // times 2, a block align of 2 and 16 bits per sample.
    appendLittleEndian<quint32>(bytes, 16);
    appendLittleEndian<quint16>(bytes, 1);
    appendLittleEndian<quint16>(bytes, 1);
    appendLittleEndian<quint32>(bytes, quint32(sampleRate));
    appendLittleEndian<quint32>(bytes, quint32(sampleRate) * 2);
    appendLittleEndian<quint16>(bytes, 2);
    appendLittleEndian<quint16>(bytes, 16);
    bytes.append("data");
    appendLittleEndian<quint32>(bytes, samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        appendLittleEndian<qint16>(bytes, qint16((i / 20) % 2 ? 800 : -800));
    return bytes;
}

TranscriptHistoryEntry entryWithClip(const QString &id, const QString &clip)
{
    // Only the id and the clip path are set; everything else comes from makeDefault().
    TranscriptHistoryEntry entry = TranscriptHistoryEntry::makeDefault();
    entry.id = id;
    entry.audio_relative_path = clip;
    return entry;
}

} // namespace

class TestTranscriptAudioPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Only these three files are created: "missing.wav" never exists, so the missing rows
        // cover an absent file, while "refused.wav" exists but is declined by the fake.
        for (const char *name : {"a.wav", "b.wav", "refused.wav"})
            QVERIFY(testing::writeFileMakingFolder(clipPath(QLatin1String(name)), "stand-in clip"));
    }

    // Steps, one per word: "a", "b", "missing", "refused" and "none" toggle the entry of
    // that name; "end:a" and "fail:a" end a's player, with or without success, before the
    // queued stop runs; queued work runs after the last step.
    void transitions_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("playing");
        QTest::addColumn<QStringList>("playingClips");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QString>("failed"); // entries reported as failing to play

        const QStringList none;
        QTest::newRow("toggle starts") << "a"
                                       << "a" << QStringList{"a.wav"} << 1 << "";
        QTest::newRow("toggle again stops") << "a a"
                                            << "" << none << 2 << "";
        QTest::newRow("second entry replaces the first") << "a b"
                                                         << "b" << QStringList{"b.wav"} << 2 << "";
        QTest::newRow("missing clip stops the playing one") << "a missing"
                                                            << "" << none << 2 << "missing";
        QTest::newRow("clip the backend refuses stops the playing one") << "a refused"
                                                                        << "" << none << 2 << "refused";
        // Nothing was playing, so the failure is reported without any playingEntryIDChanged
        // emission.
        QTest::newRow("missing clip while idle") << "missing"
                                                 << "" << none << 0 << "missing";
        // An entry with an empty clip path leaves a playing and reports no failure.
        QTest::newRow("no clip changes nothing") << "a none"
                                                 << "a" << QStringList{"a.wav"} << 1 << "";
        QTest::newRow("end of clip") << "a end:a"
                                     << "" << none << 2 << "";
        QTest::newRow("unsuccessful end") << "a fail:a"
                                          << "" << none << 2 << "a";
        QTest::newRow("replaced clip's late end") << "a end:a b"
                                                  << "b" << QStringList{"b.wav"} << 2 << "";
        QTest::newRow("replaced clip's late error") << "a fail:a b"
                                                    << "b" << QStringList{"b.wav"} << 2 << "";
        // a starts (1), end:a finishes it while its stop stays queued, the next a stops it (2) and
        // the last a starts a new player (3); the queued stop runs after the steps and must leave
        // the new player alone.
        QTest::newRow("late end after stop and restart") << "a end:a a a"
                                                         << "a" << QStringList{"a.wav"} << 3 << "";
    }

    void transitions()
    {
        QFETCH(QString, steps);
        QFETCH(QString, playing);
        QFETCH(QStringList, playingClips);
        QFETCH(int, changes);
        QFETCH(QString, failed);

        testing::ScopedClipPlayback playback;
        // The fake declines to open this clip name, which the refused row relies on.
        playback.fake.refused = {QStringLiteral("refused.wav")};
        TranscriptAudioPlayer player;
        QSignalSpy changed(&player, &TranscriptAudioPlayer::playingEntryIDChanged);
        QStringList failures;
        connect(&player, &TranscriptAudioPlayer::playbackFailed, &player,
                [&failures](const QString &id) { failures.append(id); });

        // Steps run in order; an end or fail step looks up the fake player for that clip, so it
        // only finds one after the clip was opened.
        for (const QString &step : steps.split(u' ')) {
            if (step.startsWith(QLatin1String("end:")) || step.startsWith(QLatin1String("fail:"))) {
                const QString clip = step.section(u':', 1) + QStringLiteral(".wav");
                testing::FakeClipPlayer *clipPlayer = playback.fake.playerOf(clip);
                QVERIFY2(clipPlayer, qPrintable(clip));
                // true ends the clip successfully, false ends it unsuccessfully, which the
                // unsuccessful end row expects to be reported as a failure.
                clipPlayer->finish(step.startsWith(QLatin1String("end:")));
            } else {
                const QString clip = step == QLatin1String("none") ? QString() : step + QStringLiteral(".wav");
                player.togglePlayback(entryWithClip(step, clip));
            }
        }
        // Runs the queued work, including stops posted when a fake player finished, so the checks
        // see the state after it.
        QCoreApplication::sendPostedEvents();

        // value_or turns no entry into an empty string to match the row, and the next line tells
        // that apart from an entry whose id is empty.
        QCOMPARE(player.playingEntryID().value_or(QString()), playing);
        QCOMPARE(player.playingEntryID().has_value(), !playing.isEmpty());
        QCOMPARE(playback.fake.playingClips(), playingClips);
        QCOMPARE(changed.count(), changes);
        QCOMPARE(failures.join(u' '), failed);
    }

    // Only the checked path reaches the backend: a link out of the audio folder is refused.
    void clipOutsideTheAudioFolderIsNeverOpened()
    {
        const QString outside = testing::isolatedRoot() + QStringLiteral("/outside.wav");
        QVERIFY(testing::writeFileMakingFolder(outside, "stand-in clip"));
        // link.wav sits in the audio folder but points to a file outside it.
        QVERIFY(QFile::link(outside, clipPath(QStringLiteral("link.wav"))));
        testing::ScopedClipPlayback playback;
        TranscriptAudioPlayer player;
        player.togglePlayback(entryWithClip(QStringLiteral("a"), QStringLiteral("a.wav")));
        // Toggling the link entry stops a and leaves nothing playing, and the only path the fake
        // opened is a.wav's.
        player.togglePlayback(entryWithClip(QStringLiteral("link"), QStringLiteral("link.wav")));
        QVERIFY(!player.playingEntryID());
        QCOMPARE(playback.fake.opened, QStringList{clipPath(QStringLiteral("a.wav"))});
    }

    void realBackendPlaysAWavToItsEnd()
    {
        // Skipped rather than failed on machines without an audio output device.
        if (QMediaDevices::audioOutputs().isEmpty())
            QSKIP("This machine has no audio output.");
        const QString path = clipPath(QStringLiteral("tone.wav"));
        QVERIFY(testing::writeFileMakingFolder(path, wavBytes(16000, 200)));
        platform::ModuleClipPlayback backend; // the module next to this executable
        std::unique_ptr<platform::ClipPlayer> clip = backend.open(path);
        QVERIFY2(clip, "no media backend");
        QSignalSpy finished(clip.get(), &platform::ClipPlayer::finished);
        clip->play();
        // The 200 ms tone has 10 seconds to finish, and finished carries true for a successful
        // end.
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
    }

    void realBackendEndsIdleOnAFileThatIsNotAudio()
    {
        // 22 bytes repeated 200 times, text under a .wav name; no ScopedClipPlayback is in scope
        // in this test.
        QVERIFY(testing::writeFileMakingFolder(clipPath(QStringLiteral("notes.wav")),
                                               QByteArray("plain text, not audio\n").repeated(200)));
        TranscriptAudioPlayer player;
        player.togglePlayback(entryWithClip(QStringLiteral("notes"), QStringLiteral("notes.wav")));
        // Polls for up to 10 seconds until the player reports no playing entry.
        QTRY_VERIFY_WITH_TIMEOUT(!player.playingEntryID(), 10000);
    }
};

QUILLMERE_TEST_MAIN(TestTranscriptAudioPlayer)
#include "tst_transcriptaudioplayer.moc"
