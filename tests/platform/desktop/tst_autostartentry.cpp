/*
 * Checks the desktop file that starts the program at login: how its command line is escaped, how
 * it is written and removed, and which status is read back from it. The tests work in temporary
 * folders, so the user's own autostart folder is not touched. Some let registerEntry() write the
 * file, others write it by hand and ask a new AutostartEntry, so status() has to follow what is on
 * disk.
 */
#include "base/FileError.h"
#include "platform/desktop/AutostartEntry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;

// The enum is used as a table column, and addColumn() and QFETCH need its type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(LoginItemStatus)

class AutostartEntryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void execArgument_data();
    void execArgument();
    void registerAndUnregister();
    void statusOfEntriesTheUserChanged_data();
    void statusOfEntriesTheUserChanged();
    void failedRegisterLeavesTheStatus();
};

void AutostartEntryTest::execArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("/usr/bin/lectoria") << QStringLiteral("/usr/bin/lectoria");
    QTest::newRow("space") << QStringLiteral("/opt/My Apps/lectoria") << QStringLiteral("\"/opt/My Apps/lectoria\"");
    // Two layers of escaping add up. Quoting puts one backslash before the dollar and the quote,
    // then the file's string rules double it, so the file holds two before each. The C++ literal
    // doubles them once more.
    QTest::newRow("dollar and quote") << QStringLiteral("/a$b\"c") << QStringLiteral("\"/a\\\\$b\\\\\"c\"");
    // By the same two steps one backslash becomes two, then four.
    QTest::newRow("backslash") << QStringLiteral("/a\\b") << QStringLiteral("\"/a\\\\\\\\b\"");
    // A single percent sign starts a field code in Exec, so it is doubled. It does not call for
    // quotes.
    QTest::newRow("percent") << QStringLiteral("/100%/x") << QStringLiteral("/100%%/x");
    // Without the quotes an empty argument would vanish from the command line.
    QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
}

void AutostartEntryTest::execArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, expected);
    QCOMPARE(AutostartEntry::execArgument(argument), expected);
}

void AutostartEntryTest::registerAndUnregister()
{
    QTemporaryDir home;
    // Neither config nor autostart exists yet, so registerEntry() has to create both.
    const QString folder = home.filePath(QStringLiteral("config/autostart"));
    // The test's own binary is a program sure to exist; a missing one would give notFound instead
    // of enabled.
    const QString program = QCoreApplication::applicationFilePath();
    AutostartEntry entry(folder, QStringLiteral("lectoria"), { program, QStringLiteral("--hidden") });
    QCOMPARE(entry.status(), LoginItemStatus::notRegistered);

    entry.registerEntry();
    QCOMPARE(entry.status(), LoginItemStatus::enabled);
    QFile file(folder + QStringLiteral("/lectoria.desktop"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\nName=Lectoria\n")));
    // The newlines at both ends pin the match to a whole line, so extra arguments would fail. The
    // program goes through execArgument() because the build path may need quoting.
    QVERIFY2(text.contains(
                 QStringLiteral("\nExec=") + AutostartEntry::execArgument(program) + QStringLiteral(" --hidden\n")),
        qPrintable(text));
    file.close();
    // Registering twice leaves one entry.
    entry.registerEntry();
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList { QStringLiteral("lectoria.desktop") });

    entry.unregisterEntry();
    QCOMPARE(entry.status(), LoginItemStatus::notRegistered);
    // Removing an entry that is already gone must neither throw nor change the status.
    entry.unregisterEntry();
    QCOMPARE(entry.status(), LoginItemStatus::notRegistered);

    // An entry whose program is gone.
    AutostartEntry gone(folder, QStringLiteral("lectoria"), { home.filePath(QStringLiteral("missing")) });
    // Registering a missing program succeeds; the problem shows only in status().
    gone.registerEntry();
    QCOMPARE(gone.status(), LoginItemStatus::notFound);
}

void AutostartEntryTest::statusOfEntriesTheUserChanged_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<LoginItemStatus>("status");
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=x\nHidden=true\n") << LoginItemStatus::notRegistered;
    QTest::newRow("turned off") << QByteArray("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n")
                                << LoginItemStatus::notRegistered;
    // Hidden is set in an action's group, and only the [Desktop Entry] group counts, so the entry
    // stays enabled.
    QTest::newRow("other group") << QByteArray("[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n")
                                 << LoginItemStatus::enabled;
}

void AutostartEntryTest::statusOfEntriesTheUserChanged()
{
    QFETCH(QByteArray, contents);
    QFETCH(LoginItemStatus, status);
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("lectoria.desktop")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closing flushes the text to disk before status() reads it.
    file.close();
    QCOMPARE(
        AutostartEntry(folder.path(), QStringLiteral("lectoria"), { QCoreApplication::applicationFilePath() }).status(),
        status);
}

void AutostartEntryTest::failedRegisterLeavesTheStatus()
{
    QTemporaryDir home;
    // A file where the folder should be.
    const QString blocked = home.filePath(QStringLiteral("autostart"));
    // A regular file in the folder's place makes registering fail even for root, whom removed
    // write permission would not stop.
    QFile block(blocked);
    QVERIFY(block.open(QIODevice::WriteOnly));
    block.close();
    AutostartEntry entry(blocked, QStringLiteral("lectoria"), { QCoreApplication::applicationFilePath() });
    QVERIFY_THROWS_EXCEPTION(FileError, entry.registerEntry());
    QCOMPARE(entry.status(), LoginItemStatus::notRegistered);
}

QTEST_GUILESS_MAIN(AutostartEntryTest)
#include "tst_autostartentry.moc"
