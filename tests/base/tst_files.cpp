#include "base/AppDirectories.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/PathExtension.h"

#include "TempHome.h"

#include <QtTest>

#include <unistd.h>

using namespace lectoria;

class FilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void atomicWriteReplaces();
    void failedWriteLeavesOldFileWhole();
    void readMissingFile();
    void operationsNeverReplace();
    void removeFileIfPresent();
    void appDirectories();
    void ensureDirectoryOverFile();
    void pathExtension_data();
    void pathExtension();
};

void FilesTest::atomicWriteReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.json"));
    writeFileAtomically(path, "first");
    writeFileAtomically(path, "second");
    QCOMPARE(readWholeFile(path), QByteArray("second"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList { "a.json" });
}

void FilesTest::failedWriteLeavesOldFileWhole()
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/index.json");
    writeFileAtomically(path, "old contents");
    QFile::setPermissions(
        folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // Root ignores folder permissions: act as an unprivileged user for the write.
    const bool dropped = ::geteuid() == 0 && ::seteuid(65534) == 0;
    bool failed = false;
    try {
        writeFileAtomically(path, "new");
    } catch (const FileError& error) {
        failed = true;
        QCOMPARE(error.code(), int(FileError::writeNoPermission));
    }
    if (dropped)
        QVERIFY(::seteuid(0) == 0);
    QVERIFY(failed);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(readWholeFile(path), QByteArray("old contents"));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "index.json" });
}

void FilesTest::readMissingFile()
{
    QTemporaryDir dir;
    try {
        readWholeFile(dir.filePath(QStringLiteral("missing")));
        QFAIL("the read should fail");
    } catch (const FileError& error) {
        QCOMPARE(error.code(), int(FileError::readNoSuchFile));
    }
}

void FilesTest::operationsNeverReplace()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.pdf"));
    const QString taken = dir.filePath(QStringLiteral("taken.pdf"));
    writeFileAtomically(source, QByteArray(3 << 20, 'p')); // more than one copy buffer
    writeFileAtomically(taken, "keep me");

    QVERIFY(!copyFileWithoutReplacing(source, taken));
    QVERIFY(!writeFileWithoutReplacing(taken, "new"));
    QVERIFY(!moveFileWithoutReplacing(source, taken));
    QCOMPARE(readWholeFile(taken), QByteArray("keep me"));
    QVERIFY(QFileInfo::exists(source));

    const QString copy = dir.filePath(QStringLiteral("copy.pdf"));
    QVERIFY(copyFileWithoutReplacing(source, copy));
    QCOMPARE(readWholeFile(copy), readWholeFile(source));
    QVERIFY(writeFileWithoutReplacing(dir.filePath(QStringLiteral("new.json")), "{}"));
    const QString moved = dir.filePath(QStringLiteral("moved.pdf"));
    QVERIFY(moveFileWithoutReplacing(copy, moved));
    QVERIFY(!QFileInfo::exists(copy));
    // No temporary file stays behind, whatever the outcome.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList { "moved.pdf", "new.json", "source.pdf", "taken.pdf" }));

    QVERIFY_THROWS_EXCEPTION(
        FileError, copyFileWithoutReplacing(dir.filePath(QStringLiteral("absent")), dir.filePath(QStringLiteral("x"))));
    QVERIFY_THROWS_EXCEPTION(
        FileError, moveFileWithoutReplacing(dir.filePath(QStringLiteral("absent")), dir.filePath(QStringLiteral("x"))));
}

void FilesTest::removeFileIfPresent()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    writeFileAtomically(path, "x");
    lectoria::removeFileIfPresent(path);
    QVERIFY(!QFileInfo::exists(path));
    lectoria::removeFileIfPresent(path);
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    QVERIFY_THROWS_EXCEPTION(FileError, lectoria::removeFileIfPresent(dir.filePath(QStringLiteral("folder"))));
}

void FilesTest::appDirectories()
{
    test::TempHome home;
    const QString support = AppDirectories::applicationSupportDirectory();
    QCOMPARE(support, home.dataHome() + QStringLiteral("/LectoriaMac"));
    QVERIFY(QFileInfo(support).isDir());
    const QString audio = AppDirectories::speechAudioCacheDirectory();
    QCOMPARE(audio, home.cacheHome() + QStringLiteral("/LectoriaMac/SpeechAudio"));
    QVERIFY(QFileInfo(audio).isDir());
    const QStringList legacy = AppDirectories::legacyAudioCacheDirectories();
    QCOMPARE(legacy,
        (QStringList { home.cacheHome() + QStringLiteral("/LectoriaMac/AudioCache"),
            home.dataHome() + QStringLiteral("/LectoriaMac/AudioCache") }));
    QVERIFY(!QFileInfo::exists(legacy[0]));
    QVERIFY(!QFileInfo::exists(legacy[1]));
    // An existing folder is success.
    QCOMPARE(AppDirectories::ensureDirectory(support), support);
}

void FilesTest::ensureDirectoryOverFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("plain"));
    writeFileAtomically(file, "x");
    QVERIFY_THROWS_EXCEPTION(FileError, AppDirectories::ensureDirectory(file + QStringLiteral("/below")));
    QVERIFY_THROWS_EXCEPTION(FileError, AppDirectories::ensureDirectory(file));
}

void FilesTest::pathExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("without");
    QTest::newRow("two dots") << "Report.final.pdf"
                              << "pdf"
                              << "Report.final";
    QTest::newRow("case kept") << "Letter.DOCX"
                               << "DOCX"
                               << "Letter";
    QTest::newRow("none") << "README"
                          << ""
                          << "README";
    QTest::newRow("leading dot only") << ".profile"
                                      << ""
                                      << ".profile";
    QTest::newRow("trailing dot") << "notes."
                                  << ""
                                  << "notes.";
}

void FilesTest::pathExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, without);
    QCOMPARE(lectoria::pathExtension(name), extension);
    QCOMPARE(deletingPathExtension(name), without);
}

QTEST_GUILESS_MAIN(FilesTest)
#include "tst_files.moc"
