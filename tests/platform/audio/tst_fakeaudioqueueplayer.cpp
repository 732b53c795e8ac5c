/*
 * Checks the fake queue player by moving its playback with advance() instead of waiting for sound,
 * so positions and item changes can be compared with exact numbers. An item takes its duration
 * from a real MP3 file or from setDuration() for its path, and turns ready or failed later,
 * through the event loop. Tests therefore set the duration first, make the item, wait for it to
 * settle and only then queue and play it. Holding readiness back lets a test decide that moment
 * itself.
 */
#include "FakeAudioQueuePlayer.h"
#include "MP3Fixture.h"
#include "platform/audio/AudioError.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace lectoria;
using test::FakeAudioQueuePlayer;

// Each test builds its own player, so durations, queues and observers set in one cannot reach
// another.
class TestFakeAudioQueuePlayer : public QObject {
    Q_OBJECT

private:
    // Items of the given durations (set by the test), ready.
    std::vector<AudioQueuePlayer::Item> readyItems(FakeAudioQueuePlayer& player, const std::vector<double>& durations)
    {
        std::vector<AudioQueuePlayer::Item> items;
        for (size_t i = 0; i < durations.size(); ++i) {
            const QString path = QStringLiteral("/virtual/chunk-%1.mp3").arg(i);
            // Set before makeItem, so the duration is known whenever the item settles. Paths are
            // numbered from 0 in each call, so a second call on the same player would set the
            // durations of the same paths again.
            player.setDuration(path, durations[i]);
            items.push_back(player.makeItem(path));
        }
        // QTRY_COMPARE leaves its function with a plain return, which a function returning a
        // vector does not allow; the lambda gives it a void one. A timeout is recorded as a
        // failure, but the items are still returned.
        for (const auto& item : items)
            [&] { QTRY_COMPARE(item->status(), AudioPlayerItem::Status::readyToPlay); }();
        return items;
    }

private Q_SLOTS:
    void readinessFromFileOrTest()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tone.mp3"));
        // 33075 frames at 44100 per second are the 0.75 s expected below.
        QVERIFY(test::writeToneMP3(path, 33075, 440.0, 44100));
        FakeAudioQueuePlayer player;
        auto fromFile = player.makeItem(path);
        player.setDuration(QStringLiteral("/virtual/set.mp3"), 2.5);
        auto fromTest = player.makeItem(QStringLiteral("/virtual/set.mp3"));
        auto missing = player.makeItem(dir.filePath(QStringLiteral("missing.mp3")));
        // Settled later, never inside makeItem.
        QCOMPARE(fromTest->status(), AudioPlayerItem::Status::unknown);
        QTRY_COMPARE(fromFile->status(), AudioPlayerItem::Status::readyToPlay);
        QTRY_COMPARE(fromTest->status(), AudioPlayerItem::Status::readyToPlay);
        QTRY_COMPARE(missing->status(), AudioPlayerItem::Status::failed);
        QCOMPARE(fromFile->duration(), 0.75);
        QCOMPARE(fromTest->duration(), 2.5);
        QVERIFY(missing->error());

        player.setHoldingReadiness(true);
        auto held = player.makeItem(QStringLiteral("/virtual/set.mp3"));
        // Made from the same path as the held item, yet one becomes ready and the other fails: the
        // status belongs to the item, not to its path.
        auto failing = player.makeItem(QStringLiteral("/virtual/set.mp3"));
        QTest::qWait(20);
        QCOMPARE(held->status(), AudioPlayerItem::Status::unknown);
        // The 2.5 s set for the path must not show before the item is ready.
        QVERIFY(!std::isfinite(held->duration()));
        player.makeReady(held);
        player.failReadiness(failing, std::make_exception_ptr(AudioError(AudioError::undecodable, {})));
        QCOMPARE(held->status(), AudioPlayerItem::Status::readyToPlay);
        QCOMPARE(held->duration(), 2.5);
        QCOMPARE(failing->status(), AudioPlayerItem::Status::failed);
    }

    void backToBackItemsChangeOnceAtTheBoundary()
    {
        FakeAudioQueuePlayer player;
        const auto items = readyItems(player, { 0.6, 0.9 });
        QSignalSpy changes(&player, &AudioQueuePlayer::currentItemChanged);
        player.append(items[0]);
        player.append(items[1]);
        // Appending an item that is already queued changes nothing: the size stays 2, and the one
        // change counted so far is the first item becoming current.
        player.append(items[0]);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(player.items().size(), size_t(2));
        player.playImmediately(1.0);
        player.advance(0.5);
        QCOMPARE(player.currentItem(), items[0]);
        QCOMPARE(player.currentTime(), 0.5);
        // From 0.5 this reaches 0.7, which is 0.1 past the end of the 0.6 s item; the rest carries
        // over into the second item instead of being lost.
        player.advance(0.2);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(player.currentItem(), items[1]);
        QVERIFY(std::abs(player.currentTime() - 0.1) < 1e-9);
        // 0.1 + 1.0 runs past the 0.9 s item, so the queue empties, which counts as the third
        // change, and the time returns to 0.
        player.advance(1.0);
        QCOMPARE(changes.count(), 3);
        QVERIFY(!player.currentItem());
        QCOMPARE(player.currentTime(), 0.0);
    }

    void boundaryObserversFireOnTime()
    {
        FakeAudioQueuePlayer player;
        player.append(readyItems(player, { 3.0 })[0]);
        // The last time is the very end of the item: its observer must still read 3.0, not the 0
        // of an emptied queue.
        const std::vector<double> times { 0.4, 0.9, 1.55, 3.0 };
        std::vector<double> positions;
        player.addBoundaryTimeObserver(times, [&] { positions.push_back(player.currentTime()); });
        const auto removed = player.addBoundaryTimeObserver({ 0.5 }, [] { QFAIL("a removed observer ran"); });
        player.removeTimeObserver(removed);
        player.playImmediately(1.0);
        // 310 steps make 3.1 s, a little beyond the end, so rounding in the summed steps cannot
        // leave the last time unreached.
        for (int step = 0; step < 310; ++step)
            player.advance(0.01);
        // Checked before the loop, which indexes positions by the places in times.
        QCOMPARE(positions.size(), times.size());
        for (size_t i = 0; i < times.size(); ++i)
            QVERIFY2(positions[i] >= times[i] - 1e-9 && positions[i] < times[i] + 0.01,
                qPrintable(QString::number(positions[i])));
    }

    void rateScalesPlaybackAndPauseHolds()
    {
        FakeAudioQueuePlayer player;
        player.append(readyItems(player, { 4.0 })[0]);
        player.setDefaultRate(2.0f);
        QCOMPARE(player.defaultRate(), 2.0f);
        player.playImmediately(2.0f);
        QCOMPARE(player.rate(), 2.0f);
        player.advance(1.0);
        QCOMPARE(player.currentTime(), 2.0);
        player.pause();
        QCOMPARE(player.rate(), 0.0f);
        player.advance(5.0);
        QCOMPARE(player.currentTime(), 2.0);
        player.setRate(2.0f);
        // 0.99 s at rate 2 adds 1.98 to the held 2.0, just short of the 4 s end; the next 0.02 s
        // adds 0.04 and passes it.
        player.advance(0.99);
        QVERIFY(player.currentItem());
        player.advance(0.02);
        QVERIFY(!player.currentItem());
    }

    void exactSeekCompletesOnce()
    {
        FakeAudioQueuePlayer player;
        int completions = 0;
        // Starts as the opposite of what is expected, so the check proves that the callback wrote
        // it. With nothing queued, a seek still completes, but as not finished.
        bool finished = true;
        player.seek(1.0, [&](bool done) {
            ++completions;
            finished = done;
        });
        QTRY_COMPARE(completions, 1);
        QVERIFY(!finished);

        player.append(readyItems(player, { 3.0 })[0]);
        completions = 0;
        player.seek(1.234, [&](bool done) {
            ++completions;
            finished = done;
        });
        // Compared before the event loop runs again: the new position shows at once, without
        // waiting for the completion.
        QCOMPARE(player.currentTime(), 1.234);
        QTRY_COMPARE(completions, 1);
        QVERIFY(finished);
        // Gives a second, mistaken completion time to arrive before the count is checked again.
        QTest::qWait(20);
        QCOMPARE(completions, 1);
    }

    void failuresEndTheItem()
    {
        FakeAudioQueuePlayer player;
        const auto items = readyItems(player, { 1.0, 1.0 });
        player.append(items[0]);
        player.append(items[1]);
        QSignalSpy failures(&player, &AudioQueuePlayer::failedToPlayToEnd);
        const auto error = std::make_exception_ptr(AudioError(AudioError::endedEarly, {}));
        player.failToPlayToEnd(items[0], error);
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.at(0).at(0).value<AudioQueuePlayer::Item>(), items[0]);
        // Exception pointers are equal only when they refer to the same exception object, so the
        // signal must pass on the very error given.
        QCOMPARE(failures.at(0).at(1).value<std::exception_ptr>(), error);
        QCOMPARE(player.currentItem(), items[1]);
        // An item no longer queued reports nothing.
        player.failToPlayToEnd(items[0], error);
        QCOMPARE(failures.count(), 1);
    }

    void unreadyItemHoldsPlayback()
    {
        FakeAudioQueuePlayer player;
        player.setHoldingReadiness(true);
        player.setDuration(QStringLiteral("/virtual/late.mp3"), 1.0);
        auto item = player.makeItem(QStringLiteral("/virtual/late.mp3"));
        player.append(item);
        player.playImmediately(1.0);
        // Time that passes while the item is unready is not saved up: after makeReady, 0.25 s
        // leads to 0.25, not past the end of the 1 s item.
        player.advance(2.0);
        QCOMPARE(player.currentItem(), item);
        QCOMPARE(player.currentTime(), 0.0);
        player.makeReady(item);
        player.advance(0.25);
        QCOMPARE(player.currentTime(), 0.25);
    }
};

// No window system is needed, but the event loop is, since items settle through it.
QTEST_GUILESS_MAIN(TestFakeAudioQueuePlayer)
#include "tst_fakeaudioqueueplayer.moc"
