#include "AppUnderTest.h"
#include "SinkListener.h"
#include "UserInput.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

#include <cmath>

using namespace lectoria::test;

namespace {

const QString fixture = QStringLiteral(LECTORIA_DRIVER_FIXTURE_PATH);

// Half a second of a 440 Hz tone as a WAV file.
bool writeTone(const QString& path)
{
    constexpr int rate = 44100;
    constexpr int count = rate / 2;
    // The buffer may start uninitialized because the loop writes both bytes of every sample: 22050
    // samples make 44100 bytes. The peak of 12000 stays well within the 16-bit range.
    QByteArray samples(count * 2, Qt::Uninitialized);
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(qint16(12000 * std::sin(2 * M_PI * 440 * i / rate)), samples.data() + 2 * i);
    QByteArray header("RIFF");
    // WAV fields are little-endian, so the bytes are converted explicitly and do not depend on the
    // host's byte order.
    auto add32 = [&](quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        header.append(bytes, 4);
    };
    auto add16 = [&](quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        header.append(bytes, 2);
    };
    // The RIFF size leaves out its own first 8 bytes. What remains of the header is 4 for "WAVE",
    // 24 for the format chunk and 8 for the data chunk's heading, so 36 + 44100 gives 44136.
    add32(36 + samples.size());
    header.append("WAVEfmt ");
    add32(16);
    // Format 1 is plain PCM, and the next field is the channel count, here mono.
    add16(1);
    add16(1);
    add32(rate);
    // Bytes per second: 44100 frames of one 2-byte sample make 88200. The rate, this field and the
    // two after it must agree with the sample type written above.
    add32(rate * 2);
    add16(2);
    add16(16);
    header.append("data");
    add32(samples.size());
    QFile file(path);
    // A failed open or a short write both give false, so the caller never plays a truncated file.
    return file.open(QIODevice::WriteOnly) && file.write(header + samples) == header.size() + samples.size();
}

} // namespace

// The application-test driver against a small window of known content: that it finds what a user
// sees, acts and types as a user does, drops files, and hears the null sink.
class AppDriverTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void findsShowingControlsByNameAndRole();
    void performsActionsAndReadsWhatChanged();
    void typesIntoTheFocusedFieldAndReadsValues();
    void dropsFilesFromAnotherProgram();
    void secondStartAndTermination();
    void browserAndMailOnlyNoteWhatTheyAreGiven();
    void hearsWhatTheNullSinkPlays();
};

void AppDriverTest::initTestCase()
{
    // A skip here, before any test has run, makes Qt Test skip all the test functions, not just
    // this one.
    if (!userinput::isAvailable() || !AccessibilityClient().isConnected())
        QSKIP("needs the test session's display, xdotool and accessibility bus (scripts/test-session.sh)");
}

void AppDriverTest::findsShowingControlsByNameAndRole()
{
    AppHome home;
    AppUnderTest app(fixture, home);
    QVERIFY(app.start());
    QVERIFY(app.waitFor(byName(QStringLiteral("Count"), QStringLiteral("push button"))));
    QVERIFY(app.find(byName(QStringLiteral("Pressed 0 times"), QStringLiteral("label"))));
    QVERIFY(app.find(nameContaining(QStringLiteral("0 times"))));
    // The role must match as well as the name.
    QVERIFY(!app.find(byName(QStringLiteral("Count"), QStringLiteral("label"))));
    // What is not on screen is not found, unless asked for.
    QVERIFY(!app.find(byName(QStringLiteral("Hidden"))));
    AccessibleQuery anywhere = byName(QStringLiteral("Hidden"), QStringLiteral("push button"));
    anywhere.showingOnly = false;
    QVERIFY(app.find(anywhere));
    // Below a named container only.
    QVERIFY(app.find(inside(QStringLiteral("Driver fixture"), byName(QStringLiteral("Count")))));
    // The button is on screen but is not a descendant of the label, so the container must rule it
    // out.
    QVERIFY(!app.find(inside(QStringLiteral("Pressed 0 times"), byName(QStringLiteral("Count")))));
}

void AppDriverTest::performsActionsAndReadsWhatChanged()
{
    AppHome home;
    AppUnderTest app(fixture, home);
    QVERIFY(app.start());
    // A pressed button animates its click before it counts: press again once the first has counted.
    QVERIFY(app.activate(byName(QStringLiteral("Count"), QStringLiteral("push button"))));
    QVERIFY(app.waitFor(byName(QStringLiteral("Pressed 1 times"), QStringLiteral("label"))));
    QVERIFY(app.activate(byName(QStringLiteral("Count"), QStringLiteral("push button"))));
    QVERIFY(app.waitFor(byName(QStringLiteral("Pressed 2 times"), QStringLiteral("label"))));

    // The handle is kept across the click, so the state before and after is read from the same
    // control.
    const auto box = app.waitFor(byName(QStringLiteral("Loud"), QStringLiteral("check box")));
    QVERIFY(box);
    QVERIFY(!app.accessibility().has(*box, AccessibilityClient::checked));
    QVERIFY(app.click(byName(QStringLiteral("Loud"), QStringLiteral("check box"))));
    QVERIFY(waitUntil([&] { return app.accessibility().has(*box, AccessibilityClient::checked); }));
    // An action name the button does not offer must be reported as a failure.
    QVERIFY(!app.activate(byName(QStringLiteral("Count"), QStringLiteral("push button")), QStringLiteral("No such")));
}

void AppDriverTest::typesIntoTheFocusedFieldAndReadsValues()
{
    AppHome home;
    AppUnderTest app(fixture, home);
    QVERIFY(app.start());
    QVERIFY(app.activateWindow());
    QVERIFY(app.click(byName(QStringLiteral("Entry"), QStringLiteral("text"))));
    const auto entry = app.waitFor(byName(QStringLiteral("Entry"), QStringLiteral("text")));
    QVERIFY(entry);
    // Typed keys go to whatever has the focus, so typing before the field has it could lose the
    // first characters.
    QVERIFY(waitUntil([&] { return app.accessibility().has(*entry, AccessibilityClient::focused); }));
    QVERIFY(userinput::typeText(QStringLiteral("Hello there")));
    // A missing text counts as empty, so the comparison simply retries until the time runs out.
    QTRY_COMPARE_WITH_TIMEOUT(
        app.accessibility().text(*entry).value_or(QString()), QStringLiteral("Hello there"), appWaitMs);
    // The cursor stands after the 11 typed characters, so selecting back to the start gives the
    // range 0 to 11.
    QVERIFY(userinput::pressKeys(QStringLiteral("shift+Home")));
    QTRY_COMPARE_WITH_TIMEOUT(
        app.accessibility().selections(*entry), (QList<std::pair<int, int>> { { 0, 11 } }), appWaitMs);

    const auto volume = app.waitFor(byName(QStringLiteral("Volume"), QStringLiteral("slider")));
    QVERIFY(volume);
    QCOMPARE(app.accessibility().value(*volume), std::optional<double>(3));
    // Focus is set by an accessibility action because a mouse click could move the slider and
    // spoil the step from 3 to 4.
    QVERIFY(app.activate(byName(QStringLiteral("Volume"), QStringLiteral("slider")), QStringLiteral("SetFocus")));
    QVERIFY(waitUntil([&] { return app.accessibility().has(*volume, AccessibilityClient::focused); }));
    QVERIFY(userinput::pressKeys(QStringLiteral("Right")));
    QTRY_COMPARE_WITH_TIMEOUT(app.accessibility().value(*volume), std::optional<double>(4), appWaitMs);
}

void AppDriverTest::dropsFilesFromAnotherProgram()
{
    // Declared before the application and the drag, the folder is destroyed after them, so the
    // files exist for as long as either may read them.
    QTemporaryDir folder;
    for (const char* name : { "notes.txt", "report.pdf" }) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    AppHome home;
    AppUnderTest app(fixture, home);
    QVERIFY(app.start());
    const auto target = app.centreOf(byName(QStringLiteral("Drop files here")));
    QVERIFY(target);
    FileDrag drag({ folder.filePath(QStringLiteral("notes.txt")), folder.filePath(QStringLiteral("report.pdf")) });
    QVERIFY(drag.dropAt(*target));
    QVERIFY(app.waitFor(byName(QStringLiteral("Dropped: notes.txt, report.pdf"))));
}

void AppDriverTest::secondStartAndTermination()
{
    AppHome home;
    AppUnderTest app(fixture, home);
    QVERIFY(app.start());
    // The second start must hand back its own exit code, 3, while the first instance keeps
    // running.
    QCOMPARE(app.startAgain({ QStringLiteral("--exit-with"), QStringLiteral("3") }), 3);
    QVERIFY(app.isRunning());
    QVERIFY(app.terminate());
    QVERIFY(!app.isRunning());
}

void AppDriverTest::browserAndMailOnlyNoteWhatTheyAreGiven()
{
    AppHome home;
    // Through a shell, so that the program is looked up on the application's PATH.
    auto run = [&](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(home.environment());
        // The program name is passed again after the command string because the shell takes that
        // word as $0. Without it the first real argument would be swallowed. The quoted "$@" keeps
        // the ampersand in the address and the line break in the mail body intact.
        process.start(QStringLiteral("sh"),
            QStringList { QStringLiteral("-c"), program + QStringLiteral(" \"$@\""), program } + arguments);
        return process.waitForFinished(appWaitMs) && process.exitCode() == 0;
    };
    QVERIFY(run(QStringLiteral("xdg-open"), { QStringLiteral("http://127.0.0.1:1/desktop?state=a&x=1") }));
    QVERIFY(run(QStringLiteral("xdg-open"), { QStringLiteral("file:///tmp/report") }));
    // Both runs share one home, so the addresses add up and are compared in the order they were
    // opened.
    QCOMPARE(home.openedURLs(),
        (QList<QUrl> { QUrl(QStringLiteral("http://127.0.0.1:1/desktop?state=a&x=1")),
            QUrl(QStringLiteral("file:///tmp/report")) }));
    QVERIFY(run(QStringLiteral("xdg-email"),
        { QStringLiteral("--subject"), QStringLiteral("Help"), QStringLiteral("--body"),
            QStringLiteral("line one\nline two"), QStringLiteral("support@example.org") }));
    QCOMPARE(home.mailCalls(),
        (QList<QStringList> { { QStringLiteral("--subject"), QStringLiteral("Help"), QStringLiteral("--body"),
            QStringLiteral("line one\nline two"), QStringLiteral("support@example.org") } }));
}

void AppDriverTest::hearsWhatTheNullSinkPlays()
{
    if (!SinkListener::isAvailable())
        QSKIP("needs the test session's null sink (scripts/test-session.sh)");
    QTemporaryDir folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    QVERIFY(writeTone(tone));
    SinkListener listener;
    QVERIFY(listener.start());
    // Silence before playback shows that the sound heard later comes from the player.
    QCOMPARE(listener.loudSamples(), 0);
    QProcess player;
    player.start(QStringLiteral("paplay"), { tone });
    // The tone lasts 0.5 seconds; asking for more than 0.3 leaves room for quiet samples near the
    // zero crossings and for a clipped start or end.
    QTRY_VERIFY_WITH_TIMEOUT(listener.loudSeconds() > 0.3, appWaitMs);
    QVERIFY(player.waitForFinished(appWaitMs));
}

QTEST_MAIN(AppDriverTest)
#include "tst_appdriver.moc"
