/*
 * Exercises the wait for an audio item to become playable, both through the coroutine
 * waitUntilReadyToPlay and through ReadyWait on its own. A table test settles an item, starts a
 * waiter, then changes the item or cancels the token and compares the outcome as text. The other
 * tests hold a waiter open until it is cancelled, hand ReadyWait its outcome before its awaiter or
 * its signal connection, and check the playback error's text. The rule behind them is that the
 * first outcome counts and later ones change nothing.
 */
#include "speech/PlayerItemReadiness.h"
#include "speech/ReadyWait.h"
#include "speech/SpeechPlaybackError.h"

#include "TaskRunner.h"
#include "base/AppError.h"
#include "base/async/SharedResult.h"

#include <QTest>

#include <thread>

using namespace lectoria;

namespace {

enum class Initial { unknown, ready, failedWithError, failedWithoutError };
enum class Later { nothing, becomesReady, fails, cancelled };

const AppError itemError(QStringLiteral("AudioError"), 1, QStringLiteral("undecodable"));

void settle(AudioPlayerItem& item, Initial initial)
{
    switch (initial) {
    case Initial::ready:
        item.markReady(1.5);
        break;
    case Initial::failedWithError:
        item.markFailed(std::make_exception_ptr(itemError));
        break;
    case Initial::failedWithoutError:
        // A null failure is an item that failed without giving a reason; the table expects the
        // wait to end in SpeechPlaybackError with code 0 instead.
        item.markFailed(nullptr);
        break;
    case Initial::unknown:
        break;
    }
}

// "ok" for success, else the failure's domain and code.
QString outcomeOf(const std::exception_ptr& failure)
{
    // Null has to be dealt with first, since rethrowing a null exception_ptr is undefined.
    if (!failure)
        return QStringLiteral("ok");
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        return QStringLiteral("%1 %2").arg(error.domain()).arg(error.code());
    } catch (...) {
        // No row expects this text, so a failure that is not an AppError shows up as a mismatch.
        return QStringLiteral("other");
    }
}

} // namespace

// addColumn and QFETCH need both enums known to Qt's meta-type system, and the macro has to stand
// outside the anonymous namespace.
Q_DECLARE_METATYPE(Initial)
Q_DECLARE_METATYPE(Later)

class PlayerItemReadinessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outcome_data();
    void outcome();
    void unknownStatusWaitsUntilCancelled();
    void firstOutcomeWinsInEveryOrder();
    void playbackErrorText();
};

void PlayerItemReadinessTest::outcome_data()
{
    QTest::addColumn<Initial>("initial");
    QTest::addColumn<bool>("cancelledBefore");
    QTest::addColumn<Later>("later");
    QTest::addColumn<QString>("expected");

    const QString cancelled = CancellationError::domainName + " 1";
    const QString playbackFailed = SpeechPlaybackError::domainName + " 0";
    QTest::newRow("already ready") << Initial::ready << false << Later::nothing << "ok";
    QTest::newRow("already failed with its error")
        << Initial::failedWithError << false << Later::nothing << "AudioError 1";
    QTest::newRow("already failed without error")
        << Initial::failedWithoutError << false << Later::nothing << playbackFailed;
    QTest::newRow("becomes ready") << Initial::unknown << false << Later::becomesReady << "ok";
    QTest::newRow("fails while waiting") << Initial::unknown << false << Later::fails << "AudioError 1";
    QTest::newRow("cancelled while waiting") << Initial::unknown << false << Later::cancelled << cancelled;
    // The item does become ready here, but only after the token was cancelled, so cancellation
    // came first and wins.
    QTest::newRow("cancelled before the wait") << Initial::unknown << true << Later::becomesReady << cancelled;
    QTest::newRow("cancelled before, item ready") << Initial::ready << true << Later::nothing << cancelled;
    // The reverse order: the item was ready before the wait began, so the cancel comes too late to
    // turn success into failure.
    QTest::newRow("ready, then cancelled") << Initial::ready << false << Later::cancelled << "ok";
}

void PlayerItemReadinessTest::outcome()
{
    QFETCH(Initial, initial);
    QFETCH(bool, cancelledBefore);
    QFETCH(Later, later);
    QFETCH(QString, expected);

    auto item = std::make_shared<AudioPlayerItem>(QStringLiteral("/nowhere.mp3"));
    settle(*item, initial);
    CancellationToken token;
    if (cancelledBefore)
        token.cancel();

    // Empty means the waiter has not finished, a null pointer means success, and anything else is
    // the failure. A bare exception_ptr could not tell waiting from success.
    std::optional<std::exception_ptr> result;
    // The coroutine reaches item, token and result through the closure, so the closure must
    // outlive the task. A named lambda does; a temporary one called on the spot would not.
    auto waiter = [&]() -> QCoro::Task<void> {
        auto waiting = waitUntilReadyToPlay(item, token);
        try {
            co_await waiting;
            result = nullptr;
        } catch (...) {
            result = std::current_exception();
        }
    };
    // A QCoro task starts running at once, so the waiter has got as far as its first suspension
    // before the switch below changes anything.
    auto task = waiter();
    switch (later) {
    case Later::becomesReady:
        item->markReady(2.0);
        break;
    case Later::fails:
        item->markFailed(std::make_exception_ptr(itemError));
        break;
    case Later::cancelled:
        // Cancelling from another thread is as good as from this one.
        std::thread([token] { token.cancel(); }).join();
        break;
    case Later::nothing:
        break;
    }
    // Resumption may come through the event loop, which QTRY_VERIFY keeps turning while it polls.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(outcomeOf(*result), expected);
    // A later change reaches nobody: the waiter is resumed once only.
    item->markReady(3.0);
    token.cancel();
    // Lets a second resumption, had one been queued, run now, while the locals the waiter refers
    // to still exist.
    QCoreApplication::processEvents();
}

void PlayerItemReadinessTest::unknownStatusWaitsUntilCancelled()
{
    auto item = std::make_shared<AudioPlayerItem>(QStringLiteral("/nowhere.mp3"));
    CancellationToken token;
    bool done = false;
    auto waiter = [&]() -> QCoro::Task<void> {
        auto waiting = waitUntilReadyToPlay(item, token);
        try {
            // A normal return or another exception leaves done false, so only cancellation can
            // satisfy the last check.
            co_await waiting;
        } catch (const CancellationError&) {
            done = true;
        }
    };
    auto task = waiter();
    // Turns the event loop for 50 ms, so that a waiter resumed too early would be seen by the next
    // check.
    QTest::qWait(50);
    QVERIFY(!done);
    token.cancel();
    QTRY_VERIFY(done);
}

void PlayerItemReadinessTest::firstOutcomeWinsInEveryOrder()
{
    // Outcome before installation: the installation resumes at once with it.
    {
        ReadyWait wait;
        wait.finish(std::make_exception_ptr(SpeechPlaybackError()));
        wait.finish(nullptr);
        SharedResult<> resumed;
        std::exception_ptr result;
        auto waiter = [&]() -> QCoro::Task<void> {
            struct Awaiter {
                ReadyWait& wait;
                std::exception_ptr& result;
                // Saying "not ready" forces the suspension, so install runs and meets a wait that
                // already has its outcome.
                bool await_ready() const noexcept { return false; }
                void await_suspend(std::coroutine_handle<> handle)
                {
                    // Hands over the handle to resume, this thread's dispatcher and the place for
                    // the outcome. That place lies outside the coroutine, so it can still be read
                    // once the coroutine has ended.
                    wait.install({ handle, QAbstractEventDispatcher::instance(), &result });
                }
                void await_resume() const noexcept { }
            };
            Awaiter awaiter { wait, result };
            co_await awaiter;
            resumed.setValue();
        };
        auto task = waiter();
        QTRY_VERIFY(resumed.isReady());
        QCOMPARE(outcomeOf(result), SpeechPlaybackError::domainName + " 0");
    }
    // An observation handed over after the outcome is ended at once.
    {
        ReadyWait wait;
        QObject sender;
        int calls = 0;
        auto connection = QObject::connect(&sender, &QObject::objectNameChanged, [&] { ++calls; });
        wait.cancel();
        wait.setObservation(connection);
        sender.setObjectName(QStringLiteral("changed"));
        QCOMPARE(calls, 0);
    }
    // An observation kept while waiting is ended by the outcome.
    {
        ReadyWait wait;
        QObject sender;
        int calls = 0;
        wait.setObservation(QObject::connect(&sender, &QObject::objectNameChanged, [&] { ++calls; }));
        // The signal is emitted only when the name differs, so each step uses a new one: "one" is
        // counted, "two" comes after the connection has ended.
        sender.setObjectName(QStringLiteral("one"));
        wait.finish(nullptr);
        sender.setObjectName(QStringLiteral("two"));
        QCOMPARE(calls, 1);
    }
}

void PlayerItemReadinessTest::playbackErrorText()
{
    const SpeechPlaybackError error;
    QCOMPARE(error.userFacingDescription().value(),
        QStringLiteral("Audio playback stopped unexpectedly. Please try again."));
    QCOMPARE(error, SpeechPlaybackError(SpeechPlaybackError::playbackFailed));
}

QTEST_GUILESS_MAIN(PlayerItemReadinessTest)
#include "tst_playeritemreadiness.moc"
