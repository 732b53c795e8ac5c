/*
 * Checks when AppUpdateManager creates an updater and how it turns the updater's signals into an
 * available version. Each test passes a factory that returns a recording fake and keeps a raw
 * pointer to it, through which it emits signals or reads call counts. The factory gives the fake
 * away in a unique_ptr, so that pointer must not be used after the manager is gone.
 */
#include "app/AppUpdateManager.h"

#include <QSignalSpy>
#include <QTest>

using namespace lectoria;

using Settings = AppUpdateManager::Settings;
// Lets Settings serve as a test data column. The macro has to stand at global scope, outside any
// namespace.
Q_DECLARE_METATYPE(Settings)

namespace {

// Counts calls and does nothing else. The signals come from Updater, and the tests emit them by
// hand to play the part of a finished check.
class RecordingUpdater final : public Updater {
public:
    void start() override { ++starts; }
    void checkForUpdates() override { ++checks; }

    int starts = 0;
    int checks = 0;
};

} // namespace

class AppUpdateManagerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void configuration_data();
    void configuration();
    void foundThenNotFound();
    void checkGoesToTheUpdater();
};

void AppUpdateManagerTest::configuration_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<bool>("runningTests");
    QTest::addColumn<bool>("configured");

    const QString feed = QStringLiteral("https://updates.example.org/appcast.xml");
    const QString key = QStringLiteral("MCowBQYDK2VwAyEA");
    QTest::newRow("both set") << Settings { feed, key } << false << true;
    // Surrounding white space does not make a value unusable: the feed with a line break before it
    // and a tab after it still counts as set.
    QTest::newRow("padded values") << Settings { " \n" + feed + "\t", " " + key } << false << true;
    // The settings match the first row, so the running-tests flag alone must be what keeps the
    // updater from being made.
    QTest::newRow("under the test host") << Settings { feed, key } << true << false;
    QTest::newRow("no feed") << Settings { std::nullopt, key } << false << false;
    // A value of nothing but white space counts as missing, the same as nullopt or an empty
    // string. One missing value is enough to leave the manager unconfigured.
    QTest::newRow("feed of spaces") << Settings { QStringLiteral("   "), key } << false << false;
    QTest::newRow("empty key") << Settings { feed, QString() } << false << false;
    QTest::newRow("key of line breaks") << Settings { feed, QStringLiteral("\n\r\n") } << false << false;
    QTest::newRow("neither") << Settings {} << false << false;
}

void AppUpdateManagerTest::configuration()
{
    QFETCH(Settings, settings);
    QFETCH(bool, runningTests);
    QFETCH(bool, configured);

    int made = 0;
    RecordingUpdater* updater = nullptr;
    // The factory runs inside the constructor, so the locals it captures must be declared first.
    // If it is not called, updater stays null and the checks on it below are skipped.
    AppUpdateManager manager(settings, runningTests, [&](const Settings&) {
        ++made;
        // From here to the end of the lambda this name hides the counter, which is why the
        // increment comes first.
        auto made = std::make_unique<RecordingUpdater>();
        updater = made.get();
        return made;
    });
    QCOMPARE(manager.isConfigured(), configured);
    // No updater exists unless configured; a configured one is started at once.
    QCOMPARE(made, configured ? 1 : 0);
    QCOMPARE(manager.updaterController() != nullptr, configured);
    if (updater)
        QCOMPARE(updater->starts, 1);
    QVERIFY(!manager.hasUpdateAvailable());
    QCOMPARE(manager.availableVersionDisplayString(), std::nullopt);

    // Unconfigured, the check does nothing.
    manager.checkForUpdates();
    if (updater)
        QCOMPARE(updater->checks, 1);
}

void AppUpdateManagerTest::foundThenNotFound()
{
    RecordingUpdater* updater = nullptr;
    AppUpdateManager manager(
        Settings { QStringLiteral("https://a.example/feed"), QStringLiteral("key") }, false, [&](const Settings&) {
            auto made = std::make_unique<RecordingUpdater>();
            updater = made.get();
            return made;
        });
    // Attached after construction, so it counts just the changes caused by the signals below.
    QSignalSpy available(&manager, &AppUpdateManager::hasUpdateAvailableChanged);
    // The second string is the one shown to the user: "1.3.0" with "1.3" must display as "1.3".
    Q_EMIT updater->didFindValidUpdate(UpdateItem { "1.3.0", "1.3", "/tmp/x" }, false);
    QVERIFY(manager.hasUpdateAvailable());
    QCOMPARE(manager.availableVersionDisplayString(), std::optional<QString>(QStringLiteral("1.3")));
    Q_EMIT updater->didNotFindUpdate(true);
    QVERIFY(!manager.hasUpdateAvailable());
    QCOMPARE(manager.availableVersionDisplayString(), std::nullopt);
    // One change when the update is found and one when it is withdrawn: false to true to false.
    QCOMPARE(available.size(), 2);
    // A failed check changes nothing.
    Q_EMIT updater->didFindValidUpdate(UpdateItem { "1.4.0", "1.4", "/tmp/y" }, false);
    Q_EMIT updater->didFail(QStringLiteral("offline"), true);
    QVERIFY(manager.hasUpdateAvailable());
}

void AppUpdateManagerTest::checkGoesToTheUpdater()
{
    RecordingUpdater* updater = nullptr;
    AppUpdateManager manager(
        Settings { QStringLiteral("https://a.example/feed"), QStringLiteral("key") }, false, [&](const Settings&) {
            auto made = std::make_unique<RecordingUpdater>();
            updater = made.get();
            return made;
        });
    manager.checkForUpdates();
    manager.checkForUpdates();
    // Two requests must arrive as two; the manager neither merges them nor holds back the second.
    QCOMPARE(updater->checks, 2);
}

QTEST_GUILESS_MAIN(AppUpdateManagerTest)
#include "tst_appupdatemanager.moc"
