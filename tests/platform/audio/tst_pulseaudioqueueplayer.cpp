#include "MP3Fixture.h"
#include "SoundServer.h"
#include "TaskRunner.h"
#include "base/FileError.h"
#include "platform/audio/AudioDuration.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/PulseAudioQueuePlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace lectoria;

namespace {

using PlayerAction = std::function<void(std::unique_ptr<PulseAudioQueuePlayer>&)>;

constexpr int sinkRate = 44100;

// The phase of the 440 Hz tone in `count` samples from `from`, measured against a sine that
// starts at `origin`. Frames lost or repeated anywhere before `from` shift it.
double tonePhase(const std::vector<double>& samples, qint64 origin, qint64 from, qint64 count)
{
    double inPhase = 0;
    double quadrature = 0;
    for (qint64 i = from; i < from + count; ++i) {
        const double angle = 2 * std::numbers::pi * 440.0 * static_cast<double>(i - origin) / sinkRate;
        inPhase += samples[static_cast<size_t>(i)] * std::sin(angle);
        quadrature += samples[static_cast<size_t>(i)] * std::cos(angle);
    }
    return std::atan2(quadrature, inPhase);
}

// The frequency with the most energy between 100 and 2000 Hz (Goertzel, 2 Hz steps).
double dominantFrequency(const std::vector<double>& samples, qint64 from, qint64 count)
{
    double best = 0;
    double bestPower = -1;
    for (double frequency = 100; frequency <= 2000; frequency += 2) {
        const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / sinkRate);
        double previous = 0;
        double beforePrevious = 0;
        for (qint64 i = from; i < from + count; ++i) {
            const double current = samples[static_cast<size_t>(i)] + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        const double power
            = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    return best;
}

} // namespace

Q_DECLARE_METATYPE(PlayerAction)

class TestPulseAudioQueuePlayer : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString tone(const QString& name, qint64 frames, int sampleRate = sinkRate, int channels = 1)
    {
        const QString path = m_dir.filePath(name);
        if (!QFile::exists(path) && !test::writeToneMP3(path, frames, 440.0, sampleRate, channels))
            return {};
        return path;
    }

    AudioQueuePlayer::Item readyItem(AudioQueuePlayer& player, const QString& path)
    {
        auto item = player.makeItem(path);
        [&] { QTRY_COMPARE(item->status(), AudioPlayerItem::Status::readyToPlay); }();
        return item;
    }

    // A ready three-second tone, queued.
    void queueThreeSeconds(AudioQueuePlayer& player)
    {
        const QString path = tone(QStringLiteral("three-seconds.mp3"), 3 * sinkRate);
        QVERIFY(!path.isEmpty());
        player.append(readyItem(player, path));
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SINK"))
            QSKIP("needs the test session's sound server (scripts/test-session.sh)");
        QVERIFY(m_dir.isValid());
    }

    void readinessAndExactDuration_data()
    {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("channels");
        QTest::newRow("one second, mono 44.1 kHz") << qint64(44100) << 44100 << 1;
        QTest::newRow("odd length, stereo 24 kHz") << qint64(60013) << 24000 << 2;
        QTest::newRow("shorter than one MP3 frame") << qint64(700) << 22050 << 1;
    }

    void readinessAndExactDuration()
    {
        QFETCH(qint64, frames);
        QFETCH(int, sampleRate);
        QFETCH(int, channels);
        const QString path = tone(QStringLiteral("tone-%1-%2-%3.mp3").arg(frames).arg(sampleRate).arg(channels), frames,
            sampleRate, channels);
        QVERIFY(!path.isEmpty());
        const double expected = static_cast<double>(frames) / sampleRate;

        PulseAudioQueuePlayer player;
        auto item = player.makeItem(path);
        QCOMPARE(item->status(), AudioPlayerItem::Status::unknown);
        QVERIFY(!std::isfinite(item->duration()));
        QSignalSpy statusChanges(item.get(), &AudioPlayerItem::statusChanged);
        QTRY_COMPARE(item->status(), AudioPlayerItem::Status::readyToPlay);
        QCOMPARE(statusChanges.count(), 1);
        QCOMPARE(item->duration(), expected);
        QCOMPARE(test::run(audioDuration(path)), expected);
    }

    void unreadableFilesFailReadiness_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("domain");
        QTest::newRow("text") << QByteArray("This is a note, not a sound.\n").repeated(40) << true
                              << AudioError::domainName;
        QTest::newRow("empty") << QByteArray() << true << AudioError::domainName;
        QTest::newRow("missing") << QByteArray() << false << FileError::domainName;
    }

    void unreadableFilesFailReadiness()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QFETCH(QString, domain);
        const QString path = m_dir.filePath(QStringLiteral("broken-%1.mp3").arg(QTest::currentDataTag()));
        if (exists) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        PulseAudioQueuePlayer player;
        auto item = player.makeItem(path);
        QTRY_COMPARE(item->status(), AudioPlayerItem::Status::failed);
        QVERIFY(!std::isfinite(item->duration()));
        try {
            std::rethrow_exception(item->error());
        } catch (const AppError& error) {
            QCOMPARE(error.domain(), domain);
        }
        const auto failure = test::errorOf<AppError>(audioDuration(path));
        QVERIFY(failure);
        QCOMPARE(failure->domain(), domain);
    }

    // Two items back to back: one change of the current item when the second starts to be heard,
    // and on the sink the frames of both, joined without a gap or an overlap.
    void backToBackItemsJoinWithoutGap()
    {
        // 440 Hz fits a whole number of cycles in each, so the joined tone is continuous.
        const qint64 firstFrames = 26460; // 0.6 s
        const qint64 secondFrames = 39690; // 0.9 s
        const QString first = tone(QStringLiteral("first.mp3"), firstFrames);
        const QString second = tone(QStringLiteral("second.mp3"), secondFrames);
        PulseAudioQueuePlayer player;
        QSignalSpy changes(&player, &AudioQueuePlayer::currentItemChanged);
        auto a = readyItem(player, first);
        auto b = readyItem(player, second);
        player.append(a);
        QCOMPARE(player.currentItem(), a);
        player.append(b);
        QCOMPARE(changes.count(), 1);

        test::MonitorRecording recording;
        recording.start();
        double timeAtChange = -1;
        QElapsedTimer clock;
        qint64 changedAfter = -1;
        connect(&player, &AudioQueuePlayer::currentItemChanged, this, [&] {
            if (player.currentItem() == b) {
                timeAtChange = player.currentTime();
                changedAfter = clock.elapsed();
            }
        });
        // Real time is counted from a moment heard early in the first item, since the server may
        // take a while to start a stream.
        player.addBoundaryTimeObserver({ 0.1 }, [&] { clock.start(); });
        player.playImmediately(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentItem() == b, 5000);
        QCOMPARE(changes.count(), 2);
        // The change comes once the first item has been heard to its end, not once it was written
        // out; how soon after is the benchmark's to measure (a busy machine delays the signal).
        QVERIFY2(timeAtChange >= 0 && timeAtChange < 0.9, qPrintable(QString::number(timeAtChange)));
        QVERIFY2(changedAfter > 400, qPrintable(QString::number(changedAfter)));
        QTRY_VERIFY_WITH_TIMEOUT(!player.currentItem(), 5000);
        QCOMPARE(changes.count(), 3);
        QTest::qWait(150);
        const auto samples = recording.stop();

        const auto extent = test::SoundExtent::of(samples);
        QVERIFY(extent.first >= 0);
        QVERIFY2(extent.longestQuietRun < 40, qPrintable(QString::number(extent.longestQuietRun)));
        // The sound server may swallow a few milliseconds as a stream starts; the end is exact.
        const qint64 heard = extent.last - extent.first + 1;
        QVERIFY2(heard > firstFrames + secondFrames - 1000 && heard <= firstFrames + secondFrames + 5,
            qPrintable(QString::number(heard)));
        // The tone runs on in phase across the join: a frame lost or repeated anywhere (the encoder's
        // delay or padding left in) would shift the phase after it by 0.06 radians or more.
        const qint64 window = 2205;
        const double reference = tonePhase(samples, extent.first, extent.last - 3 * window, window);
        for (qint64 from = extent.last - 3 * window; from > extent.first + window; from -= window) {
            const double drift
                = std::remainder(tonePhase(samples, extent.first, from, window) - reference, 2 * std::numbers::pi);
            QVERIFY2(std::abs(drift) < 0.03,
                qPrintable(QStringLiteral("%1 rad at frame %2").arg(drift).arg(from - extent.first)));
        }
    }

    void boundaryObserversFireOnTime()
    {
        PulseAudioQueuePlayer player;
        queueThreeSeconds(player);
        const std::vector<double> times { 0.4, 0.9, 1.55, 2.2, 2.95 };
        std::vector<double> positions;
        std::vector<qint64> wallClock;
        QElapsedTimer clock;
        player.addBoundaryTimeObserver(times, [&] {
            positions.push_back(player.currentTime());
            wallClock.push_back(clock.nsecsElapsed());
        });
        const auto ignored = player.addBoundaryTimeObserver({ 0.5 }, [] { QFAIL("a removed observer ran"); });
        player.removeTimeObserver(ignored);
        clock.start();
        player.playImmediately(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!player.currentItem(), 6000);

        // Each observer runs once, in order, never before its time is heard and not long after. How
        // late it runs is measured by bench_audioqueueplayer: a busy machine delays the GUI thread.
        QCOMPARE(positions.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i) {
            QVERIFY2(positions[i] >= times[i] - 0.005 && positions[i] < times[i] + 1.0,
                qPrintable(QStringLiteral("%1 at %2").arg(positions[i]).arg(times[i])));
            QVERIFY(i == 0 || positions[i] >= positions[i - 1]);
            // The clock behind the positions never runs ahead of real time (it may fall behind while
            // a busy machine stalls the sound, which the clock rightly follows).
            const double wall = static_cast<double>(wallClock[i] - wallClock[0]) / 1e9;
            QVERIFY2(positions[i] - positions[0] <= wall + 0.03,
                qPrintable(QStringLiteral("%1 s heard in %2 s").arg(positions[i] - positions[0]).arg(wall)));
        }
    }

    // Rate 2 halves the time and keeps the pitch.
    void doubleRateKeepsPitch()
    {
        const QString path = tone(QStringLiteral("four-seconds.mp3"), 4 * sinkRate);
        PulseAudioQueuePlayer player;
        player.append(readyItem(player, path));
        test::MonitorRecording recording;
        recording.start();
        QElapsedTimer clock;
        clock.start();
        player.playImmediately(2.0);
        QCOMPARE(player.rate(), 2.0f);
        QTRY_VERIFY_WITH_TIMEOUT(!player.currentItem(), 6000);
        // Four seconds of sound end well before four seconds have passed (a busy machine may add to
        // the time it takes to notice the end).
        const double elapsed = clock.elapsed() / 1000.0;
        QVERIFY2(elapsed > 1.7 && elapsed < 3.5, qPrintable(QString::number(elapsed)));
        QTest::qWait(150);
        const auto samples = recording.stop();

        const auto extent = test::SoundExtent::of(samples);
        // Far from the four seconds at rate 1, though a busy machine may stall the sound a moment.
        const double heard = static_cast<double>(extent.last - extent.first) / sinkRate;
        QVERIFY2(heard > 1.7 && heard < 2.5, qPrintable(QString::number(heard)));
        const double frequency = dominantFrequency(samples, extent.first + sinkRate / 2, sinkRate / 2);
        QVERIFY2(std::abs(frequency - 440) <= 10, qPrintable(QString::number(frequency)));
    }

    void exactSeekReportsTarget_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("paused") << false;
        QTest::newRow("playing") << true;
    }

    void exactSeekReportsTarget()
    {
        QFETCH(bool, playing);
        PulseAudioQueuePlayer player;
        queueThreeSeconds(player);
        if (playing) {
            player.playImmediately(1.0);
            QTest::qWait(200);
        }
        int completions = 0;
        bool finished = false;
        player.seek(1.234, [&](bool done) {
            ++completions;
            finished = done;
        });
        QTRY_COMPARE(completions, 1);
        QVERIFY(finished);
        const double atCompletion = player.currentTime();
        if (playing) {
            // Playing on from the target, never from the old position (0.2 s); the completion may
            // run late on a busy machine.
            QVERIFY2(atCompletion >= 1.234 - 1.0 / sinkRate && atCompletion < 1.234 + 0.7,
                qPrintable(QString::number(atCompletion)));
            QTRY_VERIFY(player.currentTime() > 1.4);
        } else {
            QCOMPARE(atCompletion, 1.234);
            QTest::qWait(100);
            QCOMPARE(player.currentTime(), 1.234);
        }
        QTest::qWait(50);
        QCOMPARE(completions, 1);
    }

    void pauseHoldsPositionAndPlayResumes()
    {
        PulseAudioQueuePlayer player;
        queueThreeSeconds(player);
        player.playImmediately(1.0);
        QTRY_VERIFY(player.currentTime() > 0.5);
        player.pause();
        QCOMPARE(player.rate(), 0.0f);
        const double held = player.currentTime();
        QTest::qWait(300);
        QVERIFY2(
            std::abs(player.currentTime() - held) < 0.002, qPrintable(QString::number(player.currentTime() - held)));

        QElapsedTimer clock;
        clock.start();
        player.playImmediately(1.0);
        QTRY_VERIFY(player.currentTime() > held + 0.2);
        const double resumed = player.currentTime();
        const double elapsed = clock.elapsed() / 1000.0;
        // Resumed from the held position, not from the start and not after a jump. PipeWire's PulseAudio
        // service moves the read position a whole graph cycle at a time (up to 2048 frames, 46 ms) and
        // counts the cycle under way as played: the clock may lead by that much, never by a buffer.
        QVERIFY2(
            resumed - held <= elapsed + 0.05, qPrintable(QStringLiteral("%1 %2").arg(resumed - held).arg(elapsed)));
    }

    void damagedFileFailsToPlayToEndAndQueueMovesOn()
    {
        const QString damaged = m_dir.filePath(QStringLiteral("damaged.mp3"));
        QVERIFY(test::writeToneMP3(damaged, 2 * sinkRate));
        const QString next = tone(QStringLiteral("after-damaged.mp3"), sinkRate / 2);
        PulseAudioQueuePlayer player;
        auto item = readyItem(player, damaged);
        QFile file(damaged);
        QVERIFY(file.resize(file.size() * 2 / 5));
        auto following = readyItem(player, next);
        QSignalSpy failures(&player, &AudioQueuePlayer::failedToPlayToEnd);
        player.append(item);
        player.append(following);
        player.playImmediately(1.0);
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).value<std::shared_ptr<AudioPlayerItem>>(), item);
        try {
            std::rethrow_exception(failures.at(0).at(1).value<std::exception_ptr>());
        } catch (const AudioError& error) {
            QCOMPARE(error.code(), int(AudioError::endedEarly));
        }
        QTRY_VERIFY_WITH_TIMEOUT(player.currentItem() == following, 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!player.currentItem(), 3000);
        QCOMPARE(failures.count(), 1);
    }

    // Emptying the queue silences it; an item appended afterwards becomes current and sounds.
    void removeAllThenAppendPlaysAgain()
    {
        PulseAudioQueuePlayer player;
        queueThreeSeconds(player);
        player.playImmediately(1.0);
        QTRY_VERIFY(player.currentTime() > 0.3);
        QSignalSpy changes(&player, &AudioQueuePlayer::currentItemChanged);
        player.removeAllItems();
        QCOMPARE(changes.count(), 1);
        QVERIFY(!player.currentItem());
        QCOMPARE(player.currentTime(), 0.0);
        auto again = readyItem(player, m_dir.filePath(QStringLiteral("three-seconds.mp3")));
        player.append(again);
        QCOMPARE(player.currentItem(), again);
        QCOMPARE(changes.count(), 2);
        QTRY_VERIFY(player.currentTime() > 0.2);
        QVERIFY(player.currentTime() < 1.0);
    }

    void streamLifecycle_data()
    {
        QTest::addColumn<int>("afterMs"); // from queueing to the action; -1: once the corked stream stands
        QTest::addColumn<PlayerAction>("action");
        QTest::addColumn<QList<bool>>("corked"); // the streams left on the server
        const PlayerAction seek = [](auto& player) { player->seek(1.5, {}); };
        QTest::newRow("queued while paused: set up corked") << -1 << PlayerAction([](auto&) {}) << QList<bool> { true };
        QTest::newRow("played: uncorked")
            << -1 << PlayerAction([](auto& player) { player->playImmediately(1.0); }) << QList<bool> { false };
        QTest::newRow("paused again: corked at the new place") << -1 << PlayerAction([](auto& player) {
            player->playImmediately(1.0);
            QTRY_VERIFY(player->currentTime() > 0.2);
            player->pause();
        }) << QList<bool> { true };
        QTest::newRow("sought while paused: one corked stream") << -1 << seek << QList<bool> { true };
        // A stream dropped while the server still sets it up must not be left behind.
        QTest::newRow("sought at once") << 0 << seek << QList<bool> { true };
        QTest::newRow("sought 2 ms after queueing") << 2 << seek << QList<bool> { true };
        QTest::newRow("sought 5 ms after queueing") << 5 << seek << QList<bool> { true };
        QTest::newRow("emptied 2 ms after queueing")
            << 2 << PlayerAction([](auto& player) { player->removeAllItems(); }) << QList<bool> {};
        QTest::newRow("played at another rate: one playing stream")
            << -1 << PlayerAction([](auto& player) { player->playImmediately(1.5); }) << QList<bool> { false };
        QTest::newRow("queue emptied: closed")
            << -1 << PlayerAction([](auto& player) { player->removeAllItems(); }) << QList<bool> {};
        QTest::newRow("played, then emptied: closed") << -1 << PlayerAction([](auto& player) {
            player->playImmediately(1.0);
            QTRY_VERIFY(player->currentTime() > 0.1);
            player->removeAllItems();
        }) << QList<bool> {};
        QTest::newRow("player gone: closed")
            << -1 << PlayerAction([](auto& player) { player.reset(); }) << QList<bool> {};
    }

    // A paused queue holds its stream set up and corked, so that play only has to uncork it; the
    // stream is closed with the queue or the player, and never two are left.
    void streamLifecycle()
    {
        QFETCH(int, afterMs);
        QFETCH(PlayerAction, action);
        QFETCH(QList<bool>, corked);
        QCOMPARE(test::corkedFlagsOfPlaybackStreams(), QList<bool>());
        const QString path = tone(QStringLiteral("three-seconds.mp3"), 3 * sinkRate);
        auto player = std::make_unique<PulseAudioQueuePlayer>();
        auto item = readyItem(*player, path);
        player->append(item);
        if (afterMs < 0)
            QTRY_COMPARE(test::corkedFlagsOfPlaybackStreams(), QList<bool> { true });
        else if (afterMs > 0)
            QTest::qWait(afterMs);
        action(player);
        QTRY_COMPARE(test::corkedFlagsOfPlaybackStreams(), corked);
        QTest::qWait(200);
        QCOMPARE(test::corkedFlagsOfPlaybackStreams(), corked);
        player.reset();
        QTRY_COMPARE(test::corkedFlagsOfPlaybackStreams(), QList<bool>());
    }

    // What the corked stream was filled with is heard once play is pressed, from the place sought
    // while paused, and not a sample of it before.
    void corkedStreamSoundsOnlyOnPlayFromThePlaceSought()
    {
        PulseAudioQueuePlayer player;
        queueThreeSeconds(player);
        player.seek(1.0, {});
        QTRY_COMPARE(test::corkedFlagsOfPlaybackStreams(), QList<bool> { true });
        test::MonitorRecording recording;
        recording.start();
        QTest::qWait(400);
        QCOMPARE(player.currentTime(), 1.0);
        player.playImmediately(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!player.currentItem(), 6000);
        QTest::qWait(150);
        const auto extent = test::SoundExtent::of(recording.stop());
        QVERIFY2(extent.first > sinkRate * 3 / 10, qPrintable(QString::number(extent.first)));
        // A machine busy with other work may starve the server for a few milliseconds after the
        // uncork; a lost or repeated piece shows in the length heard.
        QVERIFY2(extent.longestQuietRun < sinkRate / 100, qPrintable(QString::number(extent.longestQuietRun)));
        const double heard = static_cast<double>(extent.last - extent.first + 1) / sinkRate;
        QVERIFY2(std::abs(heard - 2.0) < 0.03, qPrintable(QString::number(heard)));
    }

    // A queue short enough to fit in the paused stream whole (the end of a reading paused or sought
    // near its end) is asked to play out its tail while still paused: it stays silent until play,
    // then plays once, whole, the tail below the start threshold too. PipeWire's PulseAudio service
    // lists such a stream as not corked although it keeps it silent, so the sound is the judge here.
    void pausedQueueThatFitsTheStreamWaitsForPlay()
    {
        const QString path = tone(QStringLiteral("tenth-second.mp3"), sinkRate / 10);
        QVERIFY(!path.isEmpty());
        PulseAudioQueuePlayer player;
        test::MonitorRecording recording;
        recording.start();
        player.append(readyItem(player, path));
        QTRY_COMPARE(test::playbackStreams().size(), size_t(1));
        QTest::qWait(500);
        QCOMPARE(player.currentTime(), 0.0);
        const auto whilePaused = test::SoundExtent::of(recording.stop());
        QVERIFY2(whilePaused.first < 0,
            qPrintable(QStringLiteral("heard while paused from frame %1").arg(whilePaused.first)));

        recording.start();
        player.playImmediately(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!player.currentItem(), 6000);
        QTest::qWait(150);
        const auto extent = test::SoundExtent::of(recording.stop());
        QVERIFY2(extent.first >= 0, "nothing was heard after play");
        const double heard = static_cast<double>(extent.last - extent.first + 1) / sinkRate;
        // PulseAudio's null sink monitor misses up to 20 ms of a stream that starts on it (a plain client
        // playing 100 ms is heard 80 there too).
        QVERIFY2(std::abs(heard - 0.1) < 0.03, qPrintable(QString::number(heard)));
    }

    // Filling the paused stream may reach a damaged part of the file; that is told once play is
    // pressed, as it was when nothing was decoded before play.
    void damageFoundWhilePausedIsToldOnPlay()
    {
        const QString damaged = m_dir.filePath(QStringLiteral("damaged-early.mp3"));
        QVERIFY(test::writeToneMP3(damaged, 2 * sinkRate));
        PulseAudioQueuePlayer player;
        auto item = readyItem(player, damaged);
        QFile file(damaged);
        QVERIFY(file.resize(file.size() / 10));
        QSignalSpy failures(&player, &AudioQueuePlayer::failedToPlayToEnd);
        player.append(item);
        // The little decoded is all there is, so the paused stream is asked to play out its tail: one
        // stream, whichever way the server lists its corked flag then.
        QTRY_COMPARE(test::playbackStreams().size(), size_t(1));
        QTest::qWait(300);
        QCOMPARE(failures.count(), 0);
        player.playImmediately(1.0);
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).value<std::shared_ptr<AudioPlayerItem>>(), item);
    }

    // The server goes away while a corked stream waits: nothing is told while paused; play then
    // reports the loss once, and once the server is back the item sounds from where it was paused.
    void soundServerLostWhilePausedIsToldOnPlay()
    {
        test::SoundServer server;
        if (!server.isAvailable())
            QSKIP("needs the test session's sound server script");
        PulseAudioQueuePlayer player;
        queueThreeSeconds(player);
        const auto item = player.currentItem();
        player.seek(1.0, {});
        QTRY_COMPARE(test::corkedFlagsOfPlaybackStreams(), QList<bool> { true });
        QSignalSpy failures(&player, &AudioQueuePlayer::failedToPlayToEnd);

        QVERIFY(server.stop());
        QTRY_VERIFY(!player.isOutputAvailable());
        QTest::qWait(200);
        QCOMPARE(failures.count(), 0);
        QCOMPARE(player.currentTime(), 1.0);

        player.playImmediately(1.0);
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).value<std::shared_ptr<AudioPlayerItem>>(), item);
        QVERIFY(AudioError::isOutputFailure(failures.at(0).at(1).value<std::exception_ptr>()));
        QCOMPARE(player.currentTime(), 1.0);

        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(player.isOutputAvailable(), 10'000);
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > 1.2, 10'000);
        QCOMPARE(test::corkedFlagsOfPlaybackStreams(), QList<bool> { false });
        QCOMPARE(failures.count(), 1);
    }

    // The sound server goes away mid-item and comes back: the loss is reported once, the position
    // holds meanwhile, and the engine reconnects by itself and goes on from where it stopped.
    void soundServerGoesAwayAndComesBack()
    {
        test::SoundServer server;
        if (!server.isAvailable())
            QSKIP("needs the test session's sound server script");
        PulseAudioQueuePlayer player;
        queueThreeSeconds(player);
        const auto item = player.currentItem();
        QSignalSpy failures(&player, &AudioQueuePlayer::failedToPlayToEnd);
        player.playImmediately(1.0);
        QTRY_VERIFY(player.currentTime() > 0.4);

        QVERIFY(server.stop());
        QTRY_COMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).value<std::shared_ptr<AudioPlayerItem>>(), item);
        QVERIFY(AudioError::isOutputFailure(failures.at(0).at(1).value<std::exception_ptr>()));
        QVERIFY(!player.isOutputAvailable());
        QCOMPARE(player.currentItem(), item);
        const double stoppedAt = player.currentTime();
        QVERIFY2(stoppedAt > 0.4 && stoppedAt < 2.5, qPrintable(QString::number(stoppedAt)));
        QTest::qWait(300);
        QCOMPARE(player.currentTime(), stoppedAt);

        double timeOnReturn = -1;
        connect(&player, &AudioQueuePlayer::outputAvailabilityChanged, this, [&](bool available) {
            if (available)
                timeOnReturn = player.currentTime();
        });
        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(player.isOutputAvailable(), 10'000);
        QCOMPARE(timeOnReturn, stoppedAt);
        // A new null sink takes a moment to settle its latency before the clock moves.
        QTRY_VERIFY_WITH_TIMEOUT(player.currentTime() > stoppedAt + 0.2, 10'000);
        QCOMPARE(failures.count(), 1);

        // What is left of the item sounds on the new server's sink.
        player.pause();
        const double pausedAt = player.currentTime();
        test::MonitorRecording recording;
        recording.start();
        player.playImmediately(1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!player.currentItem(), 6000);
        QTest::qWait(150);
        const auto extent = test::SoundExtent::of(recording.stop());
        QVERIFY(extent.first >= 0);
        const double heard = static_cast<double>(extent.last - extent.first + 1) / sinkRate;
        QVERIFY2(std::abs(heard - (3.0 - pausedAt)) < 0.05,
            qPrintable(QStringLiteral("%1 s heard, %2 s left").arg(heard).arg(3.0 - pausedAt)));
        QCOMPARE(failures.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPulseAudioQueuePlayer)
#include "tst_pulseaudioqueueplayer.moc"
