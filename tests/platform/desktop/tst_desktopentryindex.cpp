/*
 * Checks how installed applications are found from their desktop files, by id or by the class of a
 * window. Before each test, init() fills a new pair of user and system folders with entries chosen
 * to collide, hide each other or be unfit, and index() builds an index over them. The table tests
 * then compare a lookup with the expected id or name. The last two tests add a file of their own,
 * one before the index is made and one after it has already been asked.
 */
#include "platform/desktop/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace lectoria;

namespace {

// Parent folders are created first because QFile does not create them. The file is flushed and
// closed when it goes out of scope, so it is complete for the lookup that follows. QVERIFY returns
// from this helper only, not from its caller.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The extra text lands in the [Desktop Entry] group, so callers can add further keys, each line
// with its own newline.
QByteArray application(const QByteArray& name, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

} // namespace

class DesktopEntryIndexTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void windowClassLookup_data();
    void windowClassLookup();
    void idLookup_data();
    void idLookup();
    void namesInTheUsersLanguage_data();
    void namesInTheUsersLanguage();
    void newEntriesAreFound();

private:
    QString userFolder() const { return m_dir->filePath(QStringLiteral("user/applications")); }
    QString systemFolder() const { return m_dir->filePath(QStringLiteral("system/applications")); }
    // The user's folder comes first, and the tests expect its entries to win over the system's.
    // The C locale keeps names untranslated whatever the machine's language.
    DesktopEntryIndex index(const QString& locale = QStringLiteral("C")) const
    {
        return DesktopEntryIndex({ userFolder(), systemFolder() }, locale);
    }
    // A pointer lets init() swap in a new folder; the assignment deletes the old one with its
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test and each table row, so files added by one do not reach the
// next.
void DesktopEntryIndexTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // This entry and the next compete for the class WriterMain: one names it in StartupWMClass,
    // the other has it as its file name in lower case.
    writeFile(systemFolder() + QStringLiteral("/org.example.Writer.desktop"),
        application("Writer", "StartupWMClass=WriterMain\n"));
    writeFile(systemFolder() + QStringLiteral("/writermain.desktop"), application("Impostor"));
    writeFile(systemFolder() + QStringLiteral("/calculator.desktop"), application("Calculator"));
    // The subfolder becomes part of the id: kde/konsole.desktop is kde-konsole.
    writeFile(systemFolder() + QStringLiteral("/kde/konsole.desktop"), application("Konsole"));
    writeFile(systemFolder() + QStringLiteral("/viewer.desktop"), application("System Viewer"));
    writeFile(userFolder() + QStringLiteral("/viewer.desktop"), application("My Viewer"));
    writeFile(systemFolder() + QStringLiteral("/removed.desktop"), application("Removed"));
    // The user's hidden copy must cancel the system's entry, not let the lookup fall back to it.
    writeFile(userFolder() + QStringLiteral("/removed.desktop"), application("Removed", "Hidden=true\n"));
    writeFile(systemFolder() + QStringLiteral("/link.desktop"),
        "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.invalid/\n");
    // Written out in full because application() cannot produce a leading comment or spaces around
    // the equals sign. The file holds Two\sWords, where \s stands for a space, and the trailing
    // blank is dropped, which gives "Two Words". The second Name belongs to an action and must not
    // replace the first.
    writeFile(systemFolder() + QStringLiteral("/escaped.desktop"),
        "# a comment\n[Desktop Entry]\nType=Application\nName = Two\\sWords \n[Desktop Action New]\nName=Not this\n");
}

void DesktopEntryIndexTest::windowClassLookup_data()
{
    QTest::addColumn<QString>("instanceName");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("expectedId"); // empty: none

    QTest::newRow("StartupWMClass wins over a file named after the class") << "writer"
                                                                           << "WriterMain"
                                                                           << "org.example.Writer";
    QTest::newRow("StartupWMClass matching the instance") << "WriterMain"
                                                          << "Other"
                                                          << "org.example.Writer";
    // The instance "calc" matches nothing, so the result has to come from the class, with
    // "Calculator" matched to the id "calculator".
    QTest::newRow("id equal to the class, ignoring case") << "calc"
                                                          << "Calculator"
                                                          << "calculator";
    // Here the class "Calc" is no id, and only the instance leads to the entry.
    QTest::newRow("id equal to the instance") << "calculator"
                                              << "Calc"
                                              << "calculator";
    // The class "Konsole" alone is not enough, since the id includes the subfolder; the instance
    // supplies the full id.
    QTest::newRow("id of an entry in a subfolder") << "kde-konsole"
                                                   << "Konsole"
                                                   << "kde-konsole";
    QTest::newRow("unknown class") << "xterm"
                                   << "XTerm"
                                   << "";
    // Empty names must not match the many entries that have no StartupWMClass.
    QTest::newRow("no class at all") << ""
                                     << ""
                                     << "";
    QTest::newRow("not an application") << "link"
                                        << "Link"
                                        << "";
}

void DesktopEntryIndexTest::windowClassLookup()
{
    QFETCH(QString, instanceName);
    QFETCH(QString, className);
    QFETCH(QString, expectedId);
    DesktopEntryIndex entries = index();
    const auto entry = entries.entryForWindowClass(instanceName, className);
    // A missing entry is turned into an empty string, so an empty cell in the table means that
    // nothing may be found.
    QCOMPARE(entry ? entry->id : QString(), expectedId);
}

void DesktopEntryIndexTest::idLookup_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expectedName"); // empty: none

    QTest::newRow("the user's entry hides the system's") << "viewer"
                                                         << "My Viewer";
    QTest::newRow("a hidden entry removes the id") << "removed"
                                                   << "";
    QTest::newRow("escapes and spacing, other groups ignored") << "escaped"
                                                               << "Two Words";
    // Unlike window classes, ids are compared with case: "viewer" exists, "Viewer" does not.
    QTest::newRow("ids are exact") << "Viewer"
                                   << "";
}

void DesktopEntryIndexTest::idLookup()
{
    QFETCH(QString, id);
    QFETCH(QString, expectedName);
    DesktopEntryIndex entries = index();
    const auto entry = entries.entryForId(id);
    QCOMPARE(entry ? entry->name : QString(), expectedName);
}

void DesktopEntryIndexTest::namesInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("language and country") << "de_AT"
                                          << "Schreiber (AT)";
    // There is no name for de_DE, so the lookup ignores the encoding and falls back to plain de.
    QTest::newRow("language only") << "de_DE.UTF-8"
                                   << "Schreiber";
    // The key sr@latin must win over sr, or the name would come out in Cyrillic.
    QTest::newRow("modifier") << "sr_RS@latin"
                              << "Pisac";
    // With no French name the plain Name is used.
    QTest::newRow("no translation") << "fr_FR"
                                    << "Writer";
}

void DesktopEntryIndexTest::namesInTheUsersLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    writeFile(userFolder() + QStringLiteral("/localized.desktop"),
        application(
            "Writer", "Name[de]=Schreiber\nName[de_AT]=Schreiber (AT)\nName[sr@latin]=Pisac\nName[sr]=Писац\n"));
    DesktopEntryIndex entries = index(locale);
    QCOMPARE(entries.entryForId(QStringLiteral("localized"))->name, expected);
}

void DesktopEntryIndexTest::newEntriesAreFound()
{
    DesktopEntryIndex entries = index();
    // By now the index has looked for the id and missed it, so finding it later takes another look
    // at the disk.
    QVERIFY(!entries.entryForId(QStringLiteral("newcomer")));
    writeFile(userFolder() + QStringLiteral("/newcomer.desktop"), application("Newcomer"));
    // Installing a file changes its folder's time; make the change visible whatever the clock's grain.
    const QByteArray folder = QFile::encodeName(userFolder());
    // The struct keyword is needed because stat is also the name of a function.
    struct stat status { };
    QCOMPARE(::stat(folder.constData(), &status), 0);
    // utime() sets both times at once, so the access time is passed back as it was. The fields
    // count whole seconds, so the folder's modification time moves ten seconds ahead.
    utimbuf times { status.st_atime, status.st_mtime + 10 };
    QCOMPARE(::utime(folder.constData(), &times), 0);
    // The same index is asked with no reload call in between, so the lookup itself has to notice
    // the changed folder.
    QCOMPARE(entries.entryForId(QStringLiteral("newcomer"))->name, QStringLiteral("Newcomer"));
}

QTEST_GUILESS_MAIN(DesktopEntryIndexTest)
#include "tst_desktopentryindex.moc"
