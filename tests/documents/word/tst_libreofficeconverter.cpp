#include "OpenDocumentBuilder.h"
#include "RawZipWriter.h"

#include "documents/text/DocumentCaptureError.h"
#include "documents/word/LibreOfficeConverter.h"
#include "documents/word/WordDocumentLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>

using namespace lectoria;

namespace {

// An OpenDocument text whose images and section are linked, not embedded: one image from a web
// address, one image and the section's text from a local file.
QByteArray linkedDocument(const QUrl& webImage, const QUrl& localFile)
{
    // The two-argument arg fills the places in one pass, so a percent sequence inside the first
    // URL is not taken for a place marker. %2 is used twice, for the local image and for the
    // section.
    const QString content = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
        R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
        R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:xlink="http://www.w3.org/1999/xlink")"
        R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.2">)"
        R"(<office:body><office:text><text:p>Linked text stays.</text:p>)"
        R"(<text:p><draw:frame draw:name="web" svg:width="2cm" svg:height="2cm" text:anchor-type="as-char">)"
        R"(<draw:image xlink:href="%1" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame>)"
        R"(<draw:frame draw:name="local" svg:width="2cm" svg:height="2cm" text:anchor-type="as-char">)"
        R"(<draw:image xlink:href="%2" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame></text:p>)"
        R"(<text:section text:name="linked"><text:section-source xlink:href="%2" xlink:type="simple"/></text:section>)"
        R"(</office:text></office:body></office:document-content>)")
                                .arg(webImage.toString(), localFile.toString());
    const QByteArray manifest
        = R"(<?xml version="1.0" encoding="UTF-8"?>)"
          R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")"
          R"( manifest:version="1.2">)"
          R"(<manifest:file-entry manifest:full-path="/")"
          R"( manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
          R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
          R"(</manifest:manifest>)";
    // OpenDocument expects the mimetype entry first in the archive.
    test::RawZipWriter zip;
    zip.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    zip.addFile("content.xml", content.toUtf8());
    zip.addFile("META-INF/manifest.xml", manifest);
    return zip.finish();
}

// An OpenDocument paragraph converted off the test's thread.
QFuture<std::optional<QByteArray>> startConversion(const QString& paragraph)
{
    // The document is built here, on the caller's thread, and the lambda owns it; only the
    // conversion runs on the thread pool.
    return QtConcurrent::run([document = test::openDocumentText({ paragraph })] {
        return LibreOfficeConverter::convertToDocx(document, QStringLiteral("odt"));
    });
}

QString textOf(const std::optional<QByteArray>& docx)
{
    // A failed conversion gives an empty string, so the caller's comparison fails instead of an
    // empty optional being read.
    return docx ? WordDocumentLoader::loadData(*docx).text->string() : QString();
}

// Counts the connections made to it and answers each with "not found".
class CountingListener : public QTcpServer {
public:
    CountingListener()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // A connection counts as soon as it is made, whatever it asks for; the loop takes all
            // that are pending.
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++connections;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Closing waits until the buffered answer is written; the socket is deleted once
                // it has disconnected.
                socket->disconnectFromHost();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    int connections = 0;
};

timespec accessTime(const QString& path)
{
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_atim;
}

// Puts the access time a day before the modification time: the next read then updates it, even
// under relatime.
void markUnread(const QString& path)
{
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    // The first entry is the access time, the second the modification time. UTIME_OMIT leaves the
    // second alone, so taking 86,400 seconds off a copy of it puts the access time one day
    // earlier.
    timespec times[2] { info.st_mtim, { 0, UTIME_OMIT } };
    times[0].tv_sec -= 86'400;
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// Recognizes a read by a changed access time, so the time to compare with must be taken after
// markUnread, which changes it as well.
bool wasRead(const QString& path, const timespec& before)
{
    const timespec now = accessTime(path);
    return now.tv_sec != before.tv_sec || now.tv_nsec != before.tv_nsec;
}

} // namespace

class LibreOfficeConverterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // The instance outlives the conversion that started it, so it has to be ended explicitly
    // before the temporary folder goes.
    void cleanupTestCase() { LibreOfficeConverter::stopWarmInstance(); }
    void fetchesAndOpensNothingADocumentLinks();
    void neverRunsUnconfined_data();
    void neverRunsUnconfined();
    void laterConversionsGoToTheInstanceThatStays();
    void theFirstConversionWaitsForTheInstanceToFinishStarting();
    void removesWhatACrashedRunLeft();
    void aTableOfManyCellsIsRefusedBeforeConversion();

private:
    // Lives as long as the test object, so it is removed only after cleanupTestCase has stopped
    // the instance.
    QTemporaryDir m_temporary;
};

void LibreOfficeConverterTest::initTestCase()
{
    if (!LibreOfficeConverter::isAvailable())
        QSKIP("LibreOffice (soffice) is not installed: doc and odt files cannot be read here.");
    // The conversions' folders, and those this test leaves as a crashed run would, stay out of the
    // temporary folder that other tests share.
    QVERIFY(m_temporary.isValid());
    // QDir::tempPath reads TMPDIR, so this has to happen before the first conversion makes its
    // folder; removesWhatACrashedRunLeft looks for the folders in the same place.
    qputenv("TMPDIR", QFile::encodeName(m_temporary.path()));
}

// Converts the same document twice, first through plain LibreOffice and then through the
// converter. The first run proves that the links work and that both detectors notice their use;
// without it, zero connections and an unchanged access time would prove nothing.
void LibreOfficeConverterTest::fetchesAndOpensNothingADocumentLinks()
{
    QTemporaryDir folder;
    const QString outside = folder.filePath(QStringLiteral("outside.txt"));
    {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("A file outside the converted document's folder.\n");
    }
    // A trial read comes first: where access times are not recorded, the later check for an unread
    // file would pass whatever happened.
    markUnread(outside);
    timespec unread = accessTime(outside);
    {
        QFile probe(outside);
        QVERIFY(probe.open(QIODevice::ReadOnly));
        probe.readAll();
    }
    if (!wasRead(outside, unread))
        QSKIP("This file system does not record access times, so a read cannot be seen.");

    // Listening without a port number takes any free one, which serverPort then gives for the
    // link.
    CountingListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QByteArray document
        = linkedDocument(QUrl(QStringLiteral("http://127.0.0.1:%1/linked.png").arg(listener.serverPort())),
            QUrl::fromLocalFile(outside));
    const QString documentPath = folder.filePath(QStringLiteral("linked.odt"));
    {
        QFile file(documentPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(document);
    }

    // The fixture has teeth: LibreOffice left to itself fetches the image and reads the file.
    markUnread(outside);
    // Taken anew, since the trial read and markUnread have both moved the access time.
    unread = accessTime(outside);
    QProcess office;
    office.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A profile of its own keeps this run from joining a LibreOffice the user already has open and
    // from touching that user's settings.
    office.start(LibreOfficeConverter::program(),
        { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
            QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"),
            folder.filePath(QStringLiteral("unconfined")), documentPath });
    // QTRY keeps the event loop running, which the listener needs to accept and answer; a blocking
    // wait would leave LibreOffice without a reply. A program that did not start also counts as
    // not running, and then the two checks below fail.
    QTRY_VERIFY_WITH_TIMEOUT(office.state() == QProcess::NotRunning, 180'000);
    QVERIFY2(listener.connections > 0, "an unconfined LibreOffice fetches the linked image");
    QVERIFY2(wasRead(outside, unread), "an unconfined LibreOffice reads the linked file");

    // The converter: nothing fetched, nothing read, and the document's own text converted.
    listener.connections = 0;
    // The plain run has raised the counter and read the file, so both detectors are set back
    // before the converter's turn.
    markUnread(outside);
    unread = accessTime(outside);
    // On another thread, as the call returns only when the conversion is done and the listener
    // must stay able to count meanwhile.
    QFuture<std::optional<QByteArray>> converting = QtConcurrent::run(
        [document] { return LibreOfficeConverter::convertToDocx(document, QStringLiteral("odt")); });
    QTRY_VERIFY_WITH_TIMEOUT(converting.isFinished(), 180'000);
    const std::optional<QByteArray> converted = converting.result();
    QVERIFY2(converted, "the sandboxed conversion succeeds");
    QCOMPARE(listener.connections, 0);
    QVERIFY2(!wasRead(outside, unread), "the linked file stays unread");
    const PagedDocument loaded = WordDocumentLoader::loadData(*converted);
    QVERIFY2(loaded.text->string().contains(QLatin1String("Linked text stays.")), qPrintable(loaded.text->string()));
}

void LibreOfficeConverterTest::neverRunsUnconfined_data()
{
    QTest::addColumn<QByteArray>("bubblewrap"); // the program found as bwrap; none when empty
    QTest::newRow("bubblewrap missing") << QByteArray();
    // This bwrap is found and can be started, but exits with 1 and an error, as when the system
    // forbids new namespaces.
    QTest::newRow("bubblewrap cannot make the sandbox")
        << QByteArray("#!/bin/sh\necho 'bwrap: No permissions to create new namespace' >&2\nexit 1\n");
}

// Hides or breaks bubblewrap and checks that the document is then refused rather than converted
// without the sandbox.
void LibreOfficeConverterTest::neverRunsUnconfined()
{
    QFETCH(QByteArray, bubblewrap);
    // If an instance from an earlier test were still running, the last check of this test would
    // say nothing about this load.
    LibreOfficeConverter::stopWarmInstance();
    // A search path of the system's programs (LibreOffice and the tools its start script uses), with
    // bubblewrap only as the row has it.
    QTemporaryDir folder;
    const QString bin = folder.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QDir system(QFileInfo(LibreOfficeConverter::program()).absolutePath());
    // Links everything executable beside LibreOffice's program except bwrap, so LibreOffice is
    // still found while a bwrap in that folder is not.
    for (const QString& name : system.entryList(QDir::Files | QDir::System | QDir::Executable))
        if (name != u"bwrap")
            QVERIFY(QFile::link(system.filePath(name), bin + u'/' + name));
    if (!bubblewrap.isEmpty()) {
        QFile program(bin + QStringLiteral("/bwrap"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(bubblewrap);
        program.close();
        QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray searchPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin));
    // A failing QVERIFY returns at once, so a guard is needed to restore PATH then too. Declared
    // after the folder, it also runs before the links are deleted.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", searchPath);
        LibreOfficeConverter::stopWarmInstance();
    });
    // LibreOffice itself is still found, so the refusal below comes from the missing or failing
    // sandbox.
    QVERIFY(LibreOfficeConverter::isAvailable());

    // Converted unconfined, this document would load and fetch its image.
    CountingListener listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    const QByteArray document
        = linkedDocument(QUrl(QStringLiteral("http://127.0.0.1:%1/linked.png").arg(listener.serverPort())),
            QUrl::fromLocalFile(folder.filePath(QStringLiteral("outside.txt"))));
    // The exception is judged on the worker thread and a bool crosses over: false if the document
    // loads or is refused with another error case.
    QFuture<bool> loading = QtConcurrent::run([document] {
        try {
            WordDocumentLoader::loadData(document);
            return false;
        } catch (const DocumentCaptureError& error) {
            return error.errorCase() == DocumentCaptureError::Case::unreadableDocument;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(loading.isFinished(), 180'000);
    QVERIFY2(loading.result(), "the document is refused as unreadable");
    // The refusal alone would not show that nothing ran: a plain LibreOffice would have fetched
    // the image.
    QCOMPARE(listener.connections, 0);
    QVERIFY(!LibreOfficeConverter::isWarmInstanceRunning());
}

// Follows one instance by its process ID through two conversions, its sudden death and its
// replacement.
void LibreOfficeConverterTest::laterConversionsGoToTheInstanceThatStays()
{
    LibreOfficeConverter::stopWarmInstance();
    QVERIFY(!LibreOfficeConverter::isWarmInstanceRunning());

    // The first conversion starts the instance, which stays for the next one.
    auto first = startConversion(QStringLiteral("First document."));
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), 180'000);
    QCOMPARE(textOf(first.result()), QStringLiteral("First document.\n"));
    QVERIFY(LibreOfficeConverter::isWarmInstanceRunning());
    const qint64 instance = LibreOfficeConverter::warmInstanceProcessID();
    QVERIFY(instance > 0);
    auto second = startConversion(QStringLiteral("Second document."));
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 180'000);
    QCOMPARE(textOf(second.result()), QStringLiteral("Second document.\n"));
    QCOMPARE(LibreOfficeConverter::warmInstanceProcessID(), instance);
    // Both were converted by the instance itself, not by a LibreOffice of their own.
    QCOMPARE(LibreOfficeConverter::warmInstanceOutput().count(QStringLiteral("convert ")), 2);

    // An instance that died is replaced, and the conversion that finds it gone still succeeds.
    QCOMPARE(::kill(pid_t(instance), SIGKILL), 0);
    // kill can return before the death is noticed; waiting makes sure that the third conversion
    // meets an instance that is gone.
    QTRY_VERIFY_WITH_TIMEOUT(!LibreOfficeConverter::isWarmInstanceRunning(), 30'000);
    auto third = startConversion(QStringLiteral("Third document."));
    QTRY_VERIFY_WITH_TIMEOUT(third.isFinished(), 180'000);
    QCOMPARE(textOf(third.result()), QStringLiteral("Third document.\n"));
    QVERIFY(LibreOfficeConverter::isWarmInstanceRunning());
    QVERIFY(LibreOfficeConverter::warmInstanceProcessID() != instance);
    // One, not three: the output is that of the new instance alone.
    QCOMPARE(LibreOfficeConverter::warmInstanceOutput().count(QStringLiteral("convert ")), 1);

    LibreOfficeConverter::stopWarmInstance();
    QVERIFY(!LibreOfficeConverter::isWarmInstanceRunning());
    QCOMPARE(LibreOfficeConverter::warmInstanceProcessID(), 0);
}

// LibreOffice makes its pipe early in its start and takes its time over the rest of it on a busy
// machine. This sandbox stands in for LibreOffice: the instance makes its pipe at once and is ready
// `ready_after` seconds later; a conversion waits until it is ready, then writes what it read, or
// never ends when the document says "hang".
constexpr char slowlyStartingOffice[] = R"(#!/bin/bash
declare -A binds
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case "$1" in
        --bind|--ro-bind|--ro-bind-try) binds["$3"]="$2"; shift 3 ;;
        --setenv|--symlink) shift 3 ;;
        --cap-drop|--chdir|--tmpfs|--dev|--proc) shift 2 ;;
        *) shift ;;
    esac
done
shift 2
outside() {
    local best=
    for inside in "${!binds[@]}"; do
        case "$1" in "$inside"|"$inside"/*) [ ${#inside} -gt ${#best} ] && best=$inside ;; esac
    done
    echo "${binds[$best]}${1#"$best"}"
}
tmp=$(outside /tmp)
if [[ " $* " == *" private:factory/swriter "* ]]; then
    : > "$tmp/OSL_PIPE_0_SingleOfficeIPC_stand-in"
    (sleep @READY_AFTER@; : > "$tmp/ready") &
    exec sleep 600
fi
while [ $# -gt 1 ]; do
    [ "$1" = --outdir ] && outdir=$(outside "$2")
    shift
done
input=$(outside "$1")
until [ -e "$tmp/ready" ]; do sleep 0.1; done
grep -q hang "$input" && exec sleep 600
{ printf 'converted: '; cat "$input"; } > "$outdir/input.docx"
)";

void LibreOfficeConverterTest::theFirstConversionWaitsForTheInstanceToFinishStarting()
{
    LibreOfficeConverter::stopWarmInstance();
    QTemporaryDir folder;
    const QString bin = folder.filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const auto install = [&bin](const QString& name, const QByteArray& script) {
        QFile program(bin + u'/' + name);
        return program.open(QIODevice::WriteOnly) && program.write(script) == script.size()
            && program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    // Ready three times the conversion's own time after its pipe appears.
    QVERIFY(install(QStringLiteral("bwrap"), QByteArray(slowlyStartingOffice).replace("@READY_AFTER@", "3")));
    QVERIFY(install(QStringLiteral("soffice"), "#!/bin/sh\nexit 1\n"));
    const QByteArray searchPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
    const auto restore = qScopeGuard([&] {
        LibreOfficeConverter::stopWarmInstance();
        qputenv("PATH", searchPath);
    });

    const std::chrono::seconds timeout(1);
    QCOMPARE(LibreOfficeConverter::convertToDocx("first", QStringLiteral("odt"), timeout),
        std::optional<QByteArray>("converted: first"));
    QVERIFY(LibreOfficeConverter::isWarmInstanceRunning());
    // Once ready, the instance gives a conversion only its own time: a document that hangs it ends it.
    QCOMPARE(LibreOfficeConverter::convertToDocx("second", QStringLiteral("odt"), timeout),
        std::optional<QByteArray>("converted: second"));
    QCOMPARE(LibreOfficeConverter::convertToDocx("hang", QStringLiteral("odt"), timeout), std::nullopt);
    QVERIFY(!LibreOfficeConverter::isWarmInstanceRunning());
}

void LibreOfficeConverterTest::removesWhatACrashedRunLeft()
{
    // This run's instance holds its folder while it runs.
    auto first = startConversion(QStringLiteral("Before the tidying."));
    QTRY_VERIFY_WITH_TIMEOUT(first.isFinished(), 180'000);
    QCOMPARE(textOf(first.result()), QStringLiteral("Before the tidying.\n"));
    const QDir temporary(QDir::tempPath());
    // The names are kept to check later that the tidying spared them. Exactly one is expected, so
    // instances stopped or killed in earlier tests must not have left a folder behind.
    const QStringList running = temporary.entryList({ QStringLiteral("lectoria-office-*") }, QDir::Dirs);
    QCOMPARE(running.size(), 1);

    // A run that was killed left its instance's profile with a document in its work folder, and a
    // conversion of its own with the user's document.
    const QStringList leftovers { QStringLiteral("lectoria-office-Q1w2E3/profile/user/registrymodifications.xcu"),
        QStringLiteral("lectoria-office-Q1w2E3/work/conversion-a1B2c3/input.odt"),
        QStringLiteral("lectoria-conversion-Z9y8X7/input/input.doc") };
    for (const QString& path : leftovers) {
        QVERIFY(temporary.mkpath(QFileInfo(path).path()));
        QFile file(temporary.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a user's document");
    }
    // It has the ending of a leftover folder but not its prefix, so it must survive.
    QVERIFY(temporary.mkpath(QStringLiteral("unrelated-Q1w2E3")));

    LibreOfficeConverter::removeLeftoverFolders();
    QVERIFY(!temporary.exists(QStringLiteral("lectoria-office-Q1w2E3")));
    QVERIFY(!temporary.exists(QStringLiteral("lectoria-conversion-Z9y8X7")));
    QVERIFY(temporary.exists(QStringLiteral("unrelated-Q1w2E3")));
    QVERIFY(temporary.rmdir(QStringLiteral("unrelated-Q1w2E3")));
    // The profile inside is checked too, since an emptied folder would still exist.
    for (const QString& name : running)
        QVERIFY(temporary.exists(name + QStringLiteral("/profile")));
    // The instance must still be usable, not just have its folder in place.
    auto second = startConversion(QStringLiteral("After the tidying."));
    QTRY_VERIFY_WITH_TIMEOUT(second.isFinished(), 180'000);
    QCOMPARE(textOf(second.result()), QStringLiteral("After the tidying.\n"));
}

// A few hundred bytes that LibreOffice would make a million table cells of: refused unread.
void LibreOfficeConverterTest::aTableOfManyCellsIsRefusedBeforeConversion()
{
    // One cell is repeated 1,000 times in a row that is itself repeated 1,000 times: 1,000 x 1,000
    // = 1,000,000 cells.
    const QByteArray content
        = R"(<?xml version="1.0" encoding="UTF-8"?>)"
          R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
          R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
          R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2">)"
          R"(<office:body><office:text><table:table table:name="T">)"
          R"(<table:table-column table:number-columns-repeated="1000"/>)"
          R"(<table:table-row table:number-rows-repeated="1000">)"
          R"(<table:table-cell table:number-columns-repeated="1000"><text:p>a</text:p>)"
          R"(</table:table-cell></table:table-row></table:table></office:text></office:body>)"
          R"(</office:document-content>)";
    test::RawZipWriter zip;
    zip.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    zip.addFile("content.xml", content);
    zip.addFile("META-INF/manifest.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?>)"
        R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")"
        R"( manifest:version="1.2"><manifest:file-entry manifest:full-path="/")"
        R"( manifest:media-type="application/vnd.oasis.opendocument.text"/></manifest:manifest>)");
    const QByteArray odt = zip.finish();
    // A successful conversion leaves its instance running, as
    // laterConversionsGoToTheInstanceThatStays checks. With none running before the load, finding
    // none after it shows that the refusal left no instance behind.
    LibreOfficeConverter::stopWarmInstance();
    QVERIFY_THROWS_EXCEPTION(DocumentCaptureError, WordDocumentLoader::loadData(odt));
    QVERIFY(!LibreOfficeConverter::isWarmInstanceRunning());
}

// No window is needed, but the application object is: its event loop drives the process, the
// sockets and the timed waits.
QTEST_GUILESS_MAIN(LibreOfficeConverterTest)
#include "tst_libreofficeconverter.moc"
