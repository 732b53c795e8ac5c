/*
 * Checks which application the tracker remembers as the last external one, over a fake workspace
 * whose activations the test makes itself. A scenario is a string of letters; each letter becomes
 * a RunningApplication, which is either set as frontmost before the tracker exists or activated
 * afterwards. The remembered application and the number of change signals are then compared with
 * the row. A second table pairs our own identifier with another one and asks both the tracker and
 * the workspace monitor for their verdict.
 */
#include "app/ActiveApplicationTracker.h"

#include "FakeWorkspaceMonitor.h"

#include <QSignalSpy>
#include <QTest>

using namespace lectoria;
using test::FakeWorkspaceMonitor;

// Test columns are stored as QVariant, so QTest needs this type registered before it can be a
// column.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Applications of a scenario by letter; "L" is Lectoria itself, "0" an application without an identifier.
RunningApplication byLetter(const FakeWorkspaceMonitor& workspace, QChar letter)
{
    if (letter == u'L')
        return workspace.self();
    // Without an identifier this application still differs from A and B, so the comparison at the
    // end can tell it apart.
    if (letter == u'0')
        return RunningApplication { 77, QStringLiteral("Tool"), std::nullopt };
    // The letter's code and an identifier ending in the letter, 65 and org.example.A for "A": the
    // same letter gives an equal application each time, another letter a different one.
    return FakeWorkspaceMonitor::application(letter.unicode(), QStringLiteral("org.example.") + letter);
}

} // namespace

class ActiveApplicationTrackerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsExternalActivations_data();
    void followsExternalActivations();
    void externalIsDecidedByIdentifier_data();
    void externalIsDecidedByIdentifier();
};

void ActiveApplicationTrackerTest::followsExternalActivations_data()
{
    QTest::addColumn<QString>("frontmostAtLaunch"); // "" for none
    QTest::addColumn<QString>("activations");
    QTest::addColumn<QString>("expected"); // "" for none
    // Signals after construction. The spy is attached only then, so an application found in front
    // at launch adds nothing.
    QTest::addColumn<int>("changes");

    // A counts 1; L is our own application, so it neither replaces A nor signals.
    QTest::newRow("A then this application leaves A") << ""
                                                      << "AL"
                                                      << "A" << 1;
    QTest::newRow("A, B, then this application leaves B") << ""
                                                          << "ABL"
                                                          << "B" << 2;
    QTest::newRow("this application in front at launch, nothing since") << "L"
                                                                        << ""
                                                                        << "" << 0;
    QTest::newRow("this application in front at launch, activated again") << "L"
                                                                          << "LL"
                                                                          << "" << 0;
    // The first value comes from whatever is in front when the tracker is built, hence A with 0
    // signals.
    QTest::newRow("another application in front at launch") << "A"
                                                            << ""
                                                            << "A" << 0;
    QTest::newRow("another in front at launch, then this one") << "A"
                                                               << "L"
                                                               << "A" << 0;
    // The signal follows each external activation, not a difference in value, so A after A counts
    // 2.
    QTest::newRow("the same application twice is assigned twice") << ""
                                                                  << "AA"
                                                                  << "A" << 2;
    // A counts 1, the application without an identifier counts 2 and is still remembered after L.
    QTest::newRow("an application without an identifier is external") << ""
                                                                      << "A0L"
                                                                      << "0" << 2;
}

void ActiveApplicationTrackerTest::followsExternalActivations()
{
    QFETCH(QString, frontmostAtLaunch);
    QFETCH(QString, activations);
    QFETCH(QString, expected);
    QFETCH(int, changes);

    FakeWorkspaceMonitor workspace;
    // Has to happen before the tracker is built, which looks at the frontmost application at that
    // moment.
    if (!frontmostAtLaunch.isEmpty())
        workspace.frontmost = byLetter(workspace, frontmostAtLaunch[0]);
    ActiveApplicationTracker tracker(workspace);
    QSignalSpy changed(&tracker, &ActiveApplicationTracker::lastExternalApplicationChanged);

    for (QChar letter : activations)
        workspace.activate(byLetter(workspace, letter));

    if (expected.isEmpty())
        QVERIFY(!tracker.lastExternalApplication());
    else
        QCOMPARE(tracker.lastExternalApplication(), std::optional(byLetter(workspace, expected[0])));
    QCOMPARE(changed.count(), changes);
}

void ActiveApplicationTrackerTest::externalIsDecidedByIdentifier_data()
{
    QTest::addColumn<std::optional<QString>>("own");
    QTest::addColumn<std::optional<QString>>("other");
    QTest::addColumn<bool>("external");

    const auto id = [](const char* text) { return std::optional<QString>(QString::fromLatin1(text)); };
    // The rule behind these rows is plain inequality of the two optionals: two absent identifiers
    // are equal and so not external, while a single absent one is external.
    QTest::newRow("same identifier") << id("app.lectoria.Lectoria") << id("app.lectoria.Lectoria") << false;
    QTest::newRow("another identifier") << id("app.lectoria.Lectoria") << id("org.example.Writer") << true;
    QTest::newRow("identifiers differ in case") << id("app.lectoria.Lectoria") << id("app.lectoria.lectoria") << true;
    QTest::newRow("both absent") << std::optional<QString>() << std::optional<QString>() << false;
    QTest::newRow("only the other absent") << id("app.lectoria.Lectoria") << std::optional<QString>() << true;
    QTest::newRow("only ours absent") << std::optional<QString>() << id("org.example.Writer") << true;
}

void ActiveApplicationTrackerTest::externalIsDecidedByIdentifier()
{
    QFETCH(std::optional<QString>, own);
    QFETCH(std::optional<QString>, other);
    QFETCH(bool, external);

    FakeWorkspaceMonitor workspace(own);
    ActiveApplicationTracker tracker(workspace);
    // The process does not matter: a second copy of this application is not external either.
    const RunningApplication application { 99, QStringLiteral("Other"), other };
    // The answer is an optional application rather than a bool: filled when external, empty when
    // not, and empty too when no application is given.
    QCOMPARE(tracker.isExternal(application).has_value(), external);
    QVERIFY(!tracker.isExternal(std::nullopt));
    // The monitor makes the same decision on its own, and the two must agree in each row.
    QCOMPARE(workspace.externalApplication(application).has_value(), external);
}

QTEST_GUILESS_MAIN(ActiveApplicationTrackerTest)
#include "tst_activeapplicationtracker.moc"
