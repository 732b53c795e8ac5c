#include "LectoriaSession.h"
#include "ScreenProbe.h"
#include "SinkListener.h"
#include "UserInput.h"

#include "ui/kit/Palette.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString paragraph = QStringLiteral(
    "The lighthouse keeper climbed the narrow stairs every evening at dusk, carrying a lamp, a notebook "
    "and a flask of tea, and stopping at each small window to look out at the grey sea below.");

// Where the spoken word is lit in the reader: the plates in the accent colour, above the player card
// that floats over the reader's foot.
class SpokenWordWatch {
public:
    explicit SpokenWordWatch(AppUnderTest& app)
        : m_app(app)
    {
    }
    bool locate()
    {
        const auto reader = m_app.waitFor(byName(QStringLiteral("Reading text")));
        const auto card = m_app.waitFor(byName(QStringLiteral("Progress"), QStringLiteral("progress bar")));
        if (!reader || !card)
            return false;
        const auto readerBox = m_app.accessibility().extents(*reader);
        const auto cardBox = m_app.accessibility().extents(*card);
        if (!readerBox || !cardBox)
            return false;
        m_area = *readerBox;
        m_area.setBottom(std::min(m_area.bottom(), cardBox->top() - 8));
        return !m_area.isEmpty();
    }
    std::optional<QRect> now() const { return screenprobe::regionOf(screenprobe::grab(m_area), Palette::accent()); }
    // Watches until `count` different words have been lit one after another, each word-sized and
    // later in the text than the one before; the last one lit.
    std::optional<QRect> waitForWords(int count)
    {
        QList<QRect> seen;
        const bool advanced = waitUntil([&] {
            const auto box = now();
            if (box && (seen.isEmpty() || *box != seen.constLast()))
                seen.append(*box);
            return seen.size() >= count;
        });
        if (!advanced) {
            qWarning() << "words lit:" << seen;
            return std::nullopt;
        }
        for (qsizetype i = 0; i < seen.size(); ++i) {
            const QRect& box = seen.at(i);
            if (box.height() > 40 || box.width() > m_area.width() / 2 || (i > 0 && !follows(box, seen.at(i - 1)))) {
                qWarning() << "not one word after another:" << seen;
                return std::nullopt;
            }
        }
        return seen.constLast();
    }
    // Whether `box` lies later in the text than `before` (a later line, or further along the same one).
    static bool follows(const QRect& box, const QRect& before)
    {
        return box.top() > before.bottom() || (std::abs(box.top() - before.top()) < 4 && box.left() > before.left());
    }

private:
    AppUnderTest& m_app;
    QRect m_area;
};

// The seconds played as the player card's time line shows them ("Pasted text · 0:05 / 0:14").
std::optional<int> playedSeconds(AppUnderTest& app)
{
    const auto line = app.waitFor(nameContaining(QStringLiteral(" / ")));
    if (!line)
        return std::nullopt;
    const auto match = QRegularExpression(QStringLiteral("(\\d+):(\\d\\d) / ")).match(app.accessibility().name(*line));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt() * 60 + match.captured(2).toInt();
}

// The library's readings as the index on disk holds them.
QJsonArray storedReadings(const AppHome& home)
{
    QFile file(home.libraryIndex());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("items")).toArray();
}

// Waits until the null sink has been quiet for a second of its own clock.
bool staysQuiet(SinkListener& listener)
{
    // What was queued before the pause drains first.
    listener.reset();
    if (!waitUntil([&] { return listener.samples() > SinkListener::sampleRate / 2; }))
        return false;
    listener.reset();
    return waitUntil([&] { return listener.samples() > SinkListener::sampleRate; }) && listener.loudSamples() == 0;
}

} // namespace

// Text pasted on the add screen becomes the newest reading and is read aloud with the spoken word lit
// as it goes; Space pauses; after quitting and starting again the reading is open where listening
// stopped and goes on from there.
class PastedReadingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsAPastedParagraphAndResumesAfterARestart();
};

void PastedReadingTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void PastedReadingTest::readsAPastedParagraphAndResumesAfterARestart()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    if (const QString missing = session.mainWindowMissing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    QVERIFY(session.signInFromSignInWindow(QStringLiteral("ada@example.org")));
    AppUnderTest& app = session.app();
    SinkListener listener;
    QVERIFY(listener.start());

    QVERIFY(app.activate(byName(QStringLiteral("Add to library"), QStringLiteral("push button"))));
    QVERIFY(app.activateWindow());
    QVERIFY(app.click(byName(QStringLiteral("Paste text"), QStringLiteral("text"))));
    QVERIFY(userinput::typeText(paragraph));
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+Return")));

    // First in the library, open in the player.
    const auto list = app.waitFor(byName(QString(), QStringLiteral("list")));
    QVERIFY(list);
    QVERIFY(waitUntil([&] {
        const auto rows = app.accessibility().children(*list);
        return !rows.isEmpty() && app.accessibility().name(rows.constFirst()) == QLatin1String("Pasted Text");
    }));
    QVERIFY(app.waitFor(byName(QStringLiteral("Play"), QStringLiteral("push button"))));
    QCOMPARE(storedReadings(session.home()).size(), 1);

    // Space plays: sound on the sink, the spoken word lit word after word.
    SpokenWordWatch spoken(app);
    QVERIFY(spoken.locate());
    QVERIFY(userinput::pressKeys(QStringLiteral("space")));
    QVERIFY(app.waitFor(byName(QStringLiteral("Pause"), QStringLiteral("push button"))));
    QTRY_VERIFY_WITH_TIMEOUT(listener.loudSeconds() > 0.5, appWaitMs);
    QVERIFY(spoken.waitForWords(4));

    // Space pauses: quiet, and the word stays lit.
    QVERIFY(userinput::pressKeys(QStringLiteral("space")));
    QVERIFY(app.waitFor(byName(QStringLiteral("Play"), QStringLiteral("push button"))));
    QVERIFY(staysQuiet(listener));
    const auto pausedAt = spoken.now();
    QVERIFY(pausedAt);
    const auto pausedSeconds = playedSeconds(app);
    QVERIFY(pausedSeconds && *pausedSeconds > 0);

    // Quit with the keyboard; the position is kept with the reading.
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+q")));
    QVERIFY(app.waitForExit());
    QCOMPARE(app.exitCode(), 0);
    const QJsonArray readings = storedReadings(session.home());
    QCOMPARE(readings.size(), 1);
    QVERIFY(readings.at(0).toObject().value(QStringLiteral("resumeOffset")).toInteger() > 0);

    // Started again: the reading is open at the kept position and goes on from the paused word.
    QVERIFY(session.start());
    AppUnderTest& again = session.app();
    QVERIFY(again.waitFor(byName(QStringLiteral("Pasted Text"), QStringLiteral("label"))));
    QTRY_COMPARE_WITH_TIMEOUT(playedSeconds(again), pausedSeconds, appWaitMs);
    SpokenWordWatch resumed(again);
    QVERIFY(resumed.locate());
    QVERIFY(again.activateWindow());
    QVERIFY(userinput::pressKeys(QStringLiteral("space")));
    QVERIFY(again.waitFor(byName(QStringLiteral("Pause"), QStringLiteral("push button"))));
    listener.reset();
    QTRY_VERIFY_WITH_TIMEOUT(listener.loudSeconds() > 0.5, appWaitMs);
    std::optional<QRect> first;
    QVERIFY(waitUntil([&] { return (first = resumed.now()).has_value(); }));
    QVERIFY2(*first == *pausedAt || SpokenWordWatch::follows(*first, *pausedAt), "resumed before the paused word");
}

QTEST_MAIN(PastedReadingTest)
#include "tst_app_pastedreading.moc"
