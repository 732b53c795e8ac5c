/*
 * Drives ChunkAudioLoader with a fake synthesizer, a fake sleeper and a real cache in a temporary
 * home. The tests pin down how requests share two synthesis slots, join work under way, use the
 * cache, and wait and retry when rate limited. Most follow one pattern: hold the syntheses, make
 * requests, call settle so that they reach the loader in a known order, then release by text and
 * compare the order in which syntheses started. Held calls have to be released before their tasks
 * are run to the end, or the run would not finish.
 */
#include "base/FileError.h"
#include "speech/ChunkAudioLoader.h"
#include "speech/SpeechServiceError.h"

#include "FakeClock.h"
#include "TaskRunner.h"
#include "TempHome.h"

#include <QTest>

#include <deque>
#include <map>

using namespace lectoria;
using namespace std::chrono_literals;

class ChunkAudioLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void freedSlotGoesToTheNewestWaiter();
    void repeatedRequestMovesItsWaiter();
    void joinersShareOneSynthesis();
    void cacheHitNeedsNoSlot();
    void backOffSequence();
    void retryWaits_data();
    void retryWaits();
    void noRetryForOtherFailures_data();
    void noRetryForOtherFailures();
    void failedGenerationIsNotReused();
    void storedTimingsOutsideTheChunkAreSynthesisedAgain();
    void cacheFailureStopsBeforeSynthesis();
};

namespace {

// Synthesises "audio of <text>"; can hold each call until released, and fails calls from a script.
class FakeSynthesizer final : public SpeechSynthesizer {
public:
    bool holding = false;
    QStringList started;
    std::deque<std::optional<SpeechServiceError>> failures;

    QCoro::Task<Synthesis> synthesize(SpeechChunk chunk, std::shared_ptr<const SpeechDocument>) override
    {
        // Noted before any hold or failure, so the list counts attempts, retries included, and a
        // test can see a call that is still held.
        started << chunk.text;
        std::optional<SpeechServiceError> failure;
        if (!failures.empty()) {
            // Taken when the call starts, not when it is released, so failures go to calls in
            // starting order, whatever the order of release.
            failure = failures.front();
            failures.pop_front();
        }
        if (holding) {
            SharedResult<void> gate;
            m_gates.emplace(chunk.text, gate);
            co_await gate;
        }
        if (failure)
            throw *failure;
        // The one word covers units 0 to 1, which is just the length of a one-letter chunk. A
        // longer range would not fit the chunk's text.
        co_return Synthesis { "audio of " + chunk.text.toUtf8(), { WordTiming { 0, { 0, 1 } } } };
    }

    // The call must have started and be held, so tests wait for it in the started list first. Each
    // release opens one gate.
    void release(const QString& text)
    {
        const auto gate = m_gates.find(text);
        QVERIFY2(gate != m_gates.end(), qPrintable(text));
        // Opened before it is erased. A call that resumes and adds another gate does no harm,
        // since inserting into a multimap leaves its iterators valid.
        gate->second.setValue();
        m_gates.erase(gate);
    }

private:
    std::multimap<QString, SharedResult<void>> m_gates;
};

} // namespace

// The order of the members matters. The home comes first so that the cache is made with the
// temporary folders in place, and the loader comes after the cache, service and sleeper it is
// built from. Destruction runs the other way round.
struct Fixture {
    test::TempHome home;
    test::FakeClock clock;
    test::FakeSleeper sleeper { &clock };
    std::shared_ptr<SpeechAudioCache> cache = std::make_shared<SpeechAudioCache>();
    std::shared_ptr<FakeSynthesizer> service = std::make_shared<FakeSynthesizer>();
    ChunkAudioLoader loader { cache, service, sleeper };
    // Five one-letter paragraphs far enough apart to be five chunks.
    std::shared_ptr<const SpeechDocument> document = SpeechDocument::build(QUuid::createUuid(),
        QStringList { "A", "B", "C", "D", "E" }.join(QString(400, u' ')), QStringLiteral("af_bella"));

    // The text must be one of the letters A to E. The reference points into the document and lasts
    // as long as the fixture.
    const SpeechChunk& chunk(const QString& text)
    {
        const auto found = std::find_if(
            document->chunks.begin(), document->chunks.end(), [&](const SpeechChunk& c) { return c.text == text; });
        return *found;
    }
    QCoro::Task<CachedChunkAudio> request(const QString& text) { return loader.audio(chunk(text), document); }

    // Lets every request made so far reach the loader: cache lookups finish in order on the cache's
    // thread, so one more cache call is a barrier; then the posted resumptions and deferred starts run.
    void settle()
    {
        test::run(cache->totalSize());
        QTest::qWait(20);
    }
};

// Made anew for each test function and each data row, so the cache, the started list and the
// recorded sleeps begin empty.
static std::unique_ptr<Fixture> fixture;

void ChunkAudioLoaderTest::init()
{
    fixture = std::make_unique<Fixture>();
    // The tests name chunks by letter, so the separators must be long enough to give each letter
    // its own chunk.
    QCOMPARE(fixture->document->chunks.size(), size_t(5));
}

void ChunkAudioLoaderTest::cleanup()
{
    fixture.reset();
}

// A and B fill both slots, then C and D queue up in that order. Freeing A's slot starts D, the
// newer waiter, and C gets the slot that B leaves.
void ChunkAudioLoaderTest::freedSlotGoesToTheNewestWaiter()
{
    Fixture& f = *fixture;
    f.service->holding = true;
    auto a = f.request("A");
    auto b = f.request("B");
    QTRY_COMPARE(f.service->started, (QStringList { "A", "B" }));
    auto c = f.request("C");
    f.settle(); // C must keep waiting while both slots are taken
    QCOMPARE(f.service->started.size(), 2);
    // Asked for only after C has settled, so that D is surely the newer of the two waiters.
    auto d = f.request("D");
    f.settle();
    f.service->release("A");
    QTRY_COMPARE(f.service->started, (QStringList { "A", "B", "D" }));
    QCOMPARE(test::run(std::move(a)).fileURL.isLocalFile(), true);
    f.service->release("B");
    QTRY_COMPARE(f.service->started, (QStringList { "A", "B", "D", "C" }));
    f.service->release("D");
    f.service->release("C");
    QCOMPARE(test::run(std::move(b)).cacheKey, f.chunk("B").cacheKey);
    QCOMPARE(test::run(std::move(c)).cacheKey, f.chunk("C").cacheKey);
    QCOMPARE(test::run(std::move(d)).cacheKey, f.chunk("D").cacheKey);
}

void ChunkAudioLoaderTest::repeatedRequestMovesItsWaiter()
{
    Fixture& f = *fixture;
    f.service->holding = true;
    auto a = f.request("A");
    auto b = f.request("B");
    QTRY_COMPARE(f.service->started.size(), 2);
    auto c = f.request("C");
    f.settle();
    auto d = f.request("D");
    f.settle();
    // C was older than D until now. Asking again makes it the newest, so it takes A's slot and D
    // has to wait for B's.
    auto cAgain = f.request("C");
    f.settle();
    f.service->release("A");
    QTRY_COMPARE(f.service->started, (QStringList { "A", "B", "C" }));
    f.service->release("C");
    const CachedChunkAudio first = test::run(std::move(c));
    QCOMPARE(test::run(std::move(cAgain)), first);
    f.service->release("B");
    QTRY_COMPARE(f.service->started, (QStringList { "A", "B", "C", "D" }));
    f.service->release("D");
    test::run(std::move(a));
    test::run(std::move(b));
    test::run(std::move(d));
}

void ChunkAudioLoaderTest::joinersShareOneSynthesis()
{
    Fixture& f = *fixture;
    f.service->holding = true;
    auto first = f.request("A");
    auto second = f.request("A");
    auto third = f.request("A");
    QTRY_COMPARE(f.service->started.size(), 1);
    // The second and third requests must have joined before A is released. If they came later, the
    // cache could answer them, and the single synthesis would prove nothing about joining.
    f.settle();
    f.service->release("A");
    const CachedChunkAudio audio = test::run(std::move(first));
    QCOMPARE(test::run(std::move(second)), audio);
    QCOMPARE(test::run(std::move(third)), audio);
    QCOMPARE(f.service->started.size(), 1);
    QCOMPARE(audio.words.size(), size_t(1));
    // Now cached: no further synthesis.
    QCOMPARE(test::run(f.request("A")), audio);
    QCOMPARE(f.service->started.size(), 1);
}

void ChunkAudioLoaderTest::cacheHitNeedsNoSlot()
{
    Fixture& f = *fixture;
    test::run(f.request("E"));
    f.service->holding = true;
    auto a = f.request("A");
    auto b = f.request("B");
    QTRY_COMPARE(f.service->started.size(), 3);
    // Both slots are held and nothing releases them here, so this run can finish only if a cached
    // chunk passes without a slot.
    const CachedChunkAudio hit = test::run(f.request("E"));
    QCOMPARE(hit.cacheKey, f.chunk("E").cacheKey);
    QCOMPARE(f.service->started.size(), 3);
    f.service->release("A");
    f.service->release("B");
    test::run(std::move(a));
    test::run(std::move(b));
}

void ChunkAudioLoaderTest::backOffSequence()
{
    Fixture& f = *fixture;
    const auto busy = SpeechServiceError::rateLimited(std::nullopt, QStringLiteral("third"));
    // Three attempts, all rate limited. The first asks for 3 s, the second names no time and gets
    // the second default of 2 s, and the third ends the request with its own error, without
    // another sleep.
    f.service->failures = { SpeechServiceError::rateLimited(3.0, QString()),
        SpeechServiceError::rateLimited(std::nullopt, QString()), busy };
    f.service->holding = true;
    auto first = f.request("A");
    QTRY_COMPARE(f.service->started.size(), 1);
    auto joiner = f.request("A");
    f.settle();
    // Only the first attempt is held, to give the joiner time to attach. The retries then run
    // through without a release.
    f.service->holding = false;
    f.service->release("A");
    const auto error = test::errorOf<SpeechServiceError>(std::move(first));
    QVERIFY(error);
    QCOMPARE(*error, busy);
    QCOMPARE(test::errorOf<SpeechServiceError>(std::move(joiner)), std::optional<SpeechServiceError>(busy));
    QCOMPARE(f.service->started.size(), 3);
    QCOMPARE(f.sleeper.requestedSeconds(), (std::vector<double> { 3.0, 2.0 }));
    // The next request starts afresh and succeeds.
    test::run(f.request("A"));
    QCOMPARE(f.service->started.size(), 4);
}

void ChunkAudioLoaderTest::retryWaits_data()
{
    QTest::addColumn<std::optional<double>>("retryAfter");
    QTest::addColumn<double>("waited");
    QTest::newRow("none: 1 s") << std::optional<double>() << 1.0;
    QTest::newRow("zero: at once") << std::optional<double>(0.0) << 0.0;
    QTest::newRow("fraction") << std::optional<double>(2.5) << 2.5;
    QTest::newRow("negative: at once") << std::optional<double>(-1.0) << 0.0;
    // Finite waits are kept within 0 to 30 s: 3600 becomes 30 and -1 becomes 0. Infinity and NaN
    // are not clamped but treated like a missing value, which gives 1 s on the first retry.
    QTest::newRow("an hour: capped") << std::optional<double>(3600.0) << 30.0;
    QTest::newRow("infinite: default") << std::optional<double>(INFINITY) << 1.0;
    QTest::newRow("not a number: default") << std::optional<double>(NAN) << 1.0;
}

void ChunkAudioLoaderTest::retryWaits()
{
    QFETCH(std::optional<double>, retryAfter);
    QFETCH(double, waited);
    Fixture& f = *fixture;
    f.service->failures = { SpeechServiceError::rateLimited(retryAfter, QString()) };
    test::run(f.request("B"));
    QCOMPARE(f.service->started.size(), 2);
    // Exactly one sleep is expected, even in the rows where the wait is 0.
    QCOMPARE(f.sleeper.requestedSeconds(), std::vector<double> { waited });
}

void ChunkAudioLoaderTest::noRetryForOtherFailures_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("sign in") << 0;
    QTest::newRow("server") << 1;
}

void ChunkAudioLoaderTest::noRetryForOtherFailures()
{
    QFETCH(int, which);
    Fixture& f = *fixture;
    const SpeechServiceError failure = which == 0 ? SpeechServiceError::signInRequired()
                                                  : SpeechServiceError::server(500, QStringLiteral("HTTP 500"));
    f.service->failures = { failure };
    QCOMPARE(test::errorOf<SpeechServiceError>(f.request("C")), std::optional<SpeechServiceError>(failure));
    QCOMPARE(f.service->started.size(), 1);
    // One attempt and no sleep: the error reaches the caller at once instead of going through the
    // back-off.
    QVERIFY(f.sleeper.requested().empty());
}

void ChunkAudioLoaderTest::failedGenerationIsNotReused()
{
    Fixture& f = *fixture;
    f.service->failures = { SpeechServiceError::invalidResponse() };
    QVERIFY(test::errorOf<SpeechServiceError>(f.request("D")));
    const CachedChunkAudio audio = test::run(f.request("D"));
    QCOMPARE(audio.cacheKey, f.chunk("D").cacheKey);
    QCOMPARE(f.service->started.size(), 2);
    // Both slots came back: two held syntheses can still start at once.
    f.service->holding = true;
    auto a = f.request("A");
    auto b = f.request("B");
    // Two attempts for D plus A and B make 4. Had the failed attempt kept its slot, only one of
    // the two could start and the count would stop at 3.
    QTRY_COMPARE(f.service->started.size(), 4);
    f.service->release("A");
    f.service->release("B");
    test::run(std::move(a));
    test::run(std::move(b));
}

void ChunkAudioLoaderTest::storedTimingsOutsideTheChunkAreSynthesisedAgain()
{
    Fixture& f = *fixture;
    // A chunk of one unit whose stored word claims five.
    test::run(f.cache->storeAudio("old", { WordTiming { 0, { 0, 5 } } }, f.chunk("A").cacheKey));
    const CachedChunkAudio audio = test::run(f.request("A"));
    QCOMPARE(f.service->started, QStringList { "A" });
    QCOMPARE(audio.words, (std::vector<WordTiming> { WordTiming { 0, { 0, 1 } } }));
}

void ChunkAudioLoaderTest::cacheFailureStopsBeforeSynthesis()
{
    // A second home with its own cache and loader, since the blocking file must be in place before
    // this cache is made. The chunk, document and sleeper are borrowed from the fixture.
    test::TempHome home;
    QDir().mkpath(home.cacheHome());
    QFile blocker(home.cacheHome() + QStringLiteral("/LectoriaMac"));
    QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the cache folder should be
    auto service = std::make_shared<FakeSynthesizer>();
    ChunkAudioLoader loader(std::make_shared<SpeechAudioCache>(), service, fixture->sleeper);
    const SpeechChunk& chunk = fixture->chunk("A");
    // The caller gets the file error itself. The empty started list below shows that the loader
    // did not fall back to synthesising audio it could not store.
    QVERIFY(test::errorOf<FileError>(loader.audio(chunk, fixture->document)));
    QVERIFY(service->started.isEmpty());
}

QTEST_GUILESS_MAIN(ChunkAudioLoaderTest)
#include "tst_chunkaudioloader.moc"
