/*
 * Checks preferences kept in an INI file: their defaults, their change signals, reading them back,
 * and setting aside something in the file's place that cannot be read as settings. Tests share one
 * path inside a temporary directory, so a second Preferences object finds what an earlier one
 * stored. Writers sit in inner scopes because QSettings writes its pending changes at the latest
 * when it is destroyed, before the file is opened again.
 */
#include "ui/kit/Preferences.h"

#include "FilesNotWhatTheyClaim.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;

class PreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void defaultsWhenNothingIsStored();
    void changesAreSignalledOnceAndPersist();
    void storedText_data();
    void storedText();
    void fileNotWhatItClaims_data();
    void fileNotWhatItClaims();

private:
    // Each call opens the same path anew and hands the object over to the caller. Naming the file
    // and format keeps the tests away from the user's own settings.
    std::unique_ptr<QSettings> settingsFile() const
    {
        return std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and each data row, so no row sees another's file.
// Replacing the pointer also removes the previous directory.
void PreferencesTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void PreferencesTest::defaultsWhenNothingIsStored()
{
    Preferences preferences(settingsFile());
    QCOMPARE(preferences.value(Preferences::libraryListIsCollapsed), false);
    QCOMPARE(preferences.value(Preferences::libraryShowsDetails), true);
    QCOMPARE(preferences.value(Preferences::libraryListWidth), 270.0);
    QCOMPARE(preferences.value(Preferences::detailsPanelWidth), 250.0);
    QCOMPARE(preferences.value(Preferences::readerShowsPages), true);
    QCOMPARE(preferences.value(Preferences::supportIncludesDiagnostics), true);

    // Setting the value a key already has (here its default) is no change.
    QSignalSpy changed(&preferences, &Preferences::changed);
    preferences.setValue(Preferences::readerShowsPages, true);
    QCOMPARE(changed.count(), 0);
}

void PreferencesTest::changesAreSignalledOnceAndPersist()
{
    {
        Preferences preferences(settingsFile());
        QSignalSpy changed(&preferences, &Preferences::changed);
        preferences.setValue(Preferences::readerShowsPages, false);
        preferences.setValue(Preferences::readerShowsPages, false);
        preferences.setValue(Preferences::libraryListWidth, 333.0);
        // Three calls but two signals, as the second false changes nothing.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("readerShowsPages"));
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("libraryListWidth"));
        // Every reader of the one object sees the new value at once.
        QCOMPARE(preferences.value(Preferences::readerShowsPages), false);
    }
    // A later launch reads the values back from the file, under the designed keys.
    QSettings raw(m_dir->filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    // Reading the file without Preferences pins what is on disk: under another key or spelling,
    // values saved earlier would no longer be found.
    QCOMPARE(raw.value(QStringLiteral("readerShowsPages")).toString(), QStringLiteral("false"));
    Preferences again(settingsFile());
    QCOMPARE(again.value(Preferences::readerShowsPages), false);
    QCOMPARE(again.value(Preferences::libraryListWidth), 333.0);
    QSignalSpy changed(&again, &Preferences::changed);
    // The width has come back from the file as text, yet it still has to count as equal to 333.0.
    again.setValue(Preferences::libraryListWidth, 333.0);
    QCOMPARE(changed.count(), 0);
}

void PreferencesTest::storedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<double>("width");
    QTest::newRow("values") << "true" << true << 310.5;
    // QString::number writes 200.0 as "200", so this row covers a width stored without a decimal
    // point.
    QTest::newRow("false and a whole number") << "false" << false << 200.0;
    // QVariant's own conversions would turn "maybe" into true and a width of 0, so getting false
    // and 270 shows that the text is checked before it is used.
    QTest::newRow("garbage falls back to the defaults") << "maybe" << false << 270.0;
}

void PreferencesTest::storedText()
{
    QFETCH(QString, text);
    QFETCH(bool, collapsed);
    QFETCH(double, width);
    {
        QSettings raw(m_dir->filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
        raw.setValue(QStringLiteral("libraryListIsCollapsed"), text);
        // In the garbage row the width column holds the expected default, not the text to store.
        // Writing 270 here would pass even without a fallback, so the word itself goes under this
        // key too.
        raw.setValue(
            QStringLiteral("libraryListWidth"), text == QLatin1String("maybe") ? text : QString::number(width));
    }
    Preferences preferences(settingsFile());
    QCOMPARE(preferences.value(Preferences::libraryListIsCollapsed), collapsed);
    QCOMPARE(preferences.value(Preferences::libraryListWidth), width);
}

Q_DECLARE_METATYPE(test::NotWhatItClaims)

void PreferencesTest::fileNotWhatItClaims_data()
{
    QTest::addColumn<test::NotWhatItClaims>("shape");
    QTest::newRow("a link to /dev/zero") << test::NotWhatItClaims::linkToDevZero;
    QTest::newRow("a FIFO") << test::NotWhatItClaims::fifo;
    QTest::newRow("a file far larger than settings") << test::NotWhatItClaims::sparseGiant;
}

// What stands in the settings file's place is set aside before it is read, and the preferences start
// anew at once; a settings file is left alone.
void PreferencesTest::fileNotWhatItClaims()
{
    QFETCH(test::NotWhatItClaims, shape);
    const QString path = m_dir->filePath(QStringLiteral("Lectoria.conf"));
    QVERIFY(test::makeNotWhatItClaims(path, shape, qint64(64) << 20));
    // Reading /dev/zero never ends and opening a FIFO can block, so the guard stands before the
    // first call that could hang. It needs a name, or it would be gone at the end of this
    // statement.
    const test::Watchdog watchdog("reading settings that are not what they claim");
    Preferences::keepUnreadableFileAside(path);
    // QDir::AllEntries leaves out FIFOs; QDir::System brings them in, and without it that row
    // would count nothing.
    QCOMPARE(
        QDir(m_dir->path()).entryList({ "Lectoria.unreadable-*.conf" }, QDir::AllEntries | QDir::System).size(), 1);
    {
        Preferences preferences(settingsFile());
        QCOMPARE(preferences.value(Preferences::libraryListWidth), 270.0);
        preferences.setValue(Preferences::libraryListWidth, 300.0);
    }
    // This time an ordinary settings file is in place and has to survive: had it been set aside,
    // the width would be back at 270.
    Preferences::keepUnreadableFileAside(path);
    QCOMPARE(Preferences(settingsFile()).value(Preferences::libraryListWidth), 300.0);
}

// A QCoreApplication is enough here, as no test needs a widget or a display.
QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
