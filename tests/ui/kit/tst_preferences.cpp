#include "ui/kit/Preferences.h"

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

private:
    std::unique_ptr<QSettings> settingsFile() const
    {
        return std::make_unique<QSettings>(m_dir->filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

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
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("readerShowsPages"));
        QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("libraryListWidth"));
        // Every reader of the one object sees the new value at once.
        QCOMPARE(preferences.value(Preferences::readerShowsPages), false);
    }
    // A later launch reads the values back from the file, under the designed keys.
    QSettings raw(m_dir->filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("readerShowsPages")).toString(), QStringLiteral("false"));
    Preferences again(settingsFile());
    QCOMPARE(again.value(Preferences::readerShowsPages), false);
    QCOMPARE(again.value(Preferences::libraryListWidth), 333.0);
    QSignalSpy changed(&again, &Preferences::changed);
    again.setValue(Preferences::libraryListWidth, 333.0);
    QCOMPARE(changed.count(), 0);
}

void PreferencesTest::storedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<double>("width");
    QTest::newRow("values") << "true" << true << 310.5;
    QTest::newRow("false and a whole number") << "false" << false << 200.0;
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
        raw.setValue(
            QStringLiteral("libraryListWidth"), text == QLatin1String("maybe") ? text : QString::number(width));
    }
    Preferences preferences(settingsFile());
    QCOMPARE(preferences.value(Preferences::libraryListIsCollapsed), collapsed);
    QCOMPARE(preferences.value(Preferences::libraryListWidth), width);
}

QTEST_GUILESS_MAIN(PreferencesTest)
#include "tst_preferences.moc"
