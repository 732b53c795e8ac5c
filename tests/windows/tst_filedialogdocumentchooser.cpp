/*
 * Drives a chooser that shows a QFileDialog and answers through a coroutine, checking what the
 * dialog offers, what each way of ending it returns and which folder it starts in. A test starts
 * the coroutine with choose(), picks the dialog out of the application's top-level widgets, ends
 * it, and spins the event loop until the optional is filled. An unset optional means the call is
 * still waiting, while an empty list is an answer without files. Where the folder matters, a
 * QSettings file in a temporary directory carries it.
 */
#include "windows/FileDialogDocumentChooser.h"

#include "documents/PagedDocument.h"

#include <QFileDialog>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace lectoria;

namespace {

// A QCoro task starts running at once, so the dialog can be looked up as soon as this returns. The
// result is written after the wait ends, through references: the chooser and the optional must
// still exist then, which is why the tests end the dialog and wait before they return.
QCoro::Task<void> choose(FileDialogDocumentChooser& chooser, std::optional<QList<QUrl>>& result)
{
    result = co_await chooser.chooseFiles(QStringLiteral("Open Documents"), supportedDocumentTypes());
}

// Returns the first visible file dialog, or nullptr if there is none. The visibility test passes
// over dialogs that are hidden but not yet deleted.
QFileDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// A failed QVERIFY here returns from this helper alone; the test is marked as failed but its
// caller runs on. The file is flushed and closed when the QFile goes out of scope.
void touch(const QString& path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("content");
}

} // namespace

class FileDialogDocumentChooserTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsAWindowThatDoesNotBlock();
    void answers_data();
    void answers();
    void opensInTheLastFolderElseInDocuments_data();
    void opensInTheLastFolderElseInDocuments();
    void remembersTheFolderAcrossLaunches();
};

// Files only, several at once, every supported type in the one filter, and the application goes on
// while the dialog is open.
void FileDialogDocumentChooserTest::showsAWindowThatDoesNotBlock()
{
    FileDialogDocumentChooser chooser;
    std::optional<QList<QUrl>> result;
    auto task = choose(chooser, result);
    QFileDialog* dialog = openDialog();
    QVERIFY(dialog);
    // Still unset: the coroutine is suspended instead of having answered while the dialog was
    // being shown.
    QVERIFY(!result);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Documents"));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(dialog->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(dialog->nameFilters().size(), 1);
    const QString filter = dialog->nameFilters().first();
    for (const char* pattern : { "*.txt", "*.rtf", "*.html", "*.pdf", "*.md", "*.docx", "*.doc", "*.odt", "*.epub" })
        QVERIFY2(filter.contains(QLatin1String(pattern)), pattern);
    QVERIFY(!filter.contains(QStringLiteral("*.png")));

    // Other work runs meanwhile.
    bool ran = false;
    // A zero timer fires once the event loop runs, which QTRY_VERIFY sees to; the dialog must
    // neither hold it up nor answer by itself.
    QTimer::singleShot(0, this, [&] { ran = true; });
    QTRY_VERIFY(ran);
    QVERIFY(!result);

    // Ends the coroutine while the locals it refers to are still alive.
    dialog->reject();
    QTRY_VERIFY(result);
}

void FileDialogDocumentChooserTest::answers_data()
{
    QTest::addColumn<QString>("ending"); // "accept", "reject" or "destroy"
    QTest::addColumn<QStringList>("chosen");

    // Names are listed in sorted order, because the answer is sorted before it is compared with
    // them.
    QTest::newRow("two files") << "accept" << QStringList { "a.txt", "b.pdf" };
    QTest::newRow("cancelled") << "reject" << QStringList();
    QTest::newRow("closed with the application") << "destroy" << QStringList();
}

void FileDialogDocumentChooserTest::answers()
{
    QFETCH(QString, ending);
    QFETCH(QStringList, chosen);

    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("a.txt")));
    touch(folder.filePath(QStringLiteral("b.pdf")));
    QSettings store(folder.filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    FileDialogDocumentChooser chooser(nullptr, &store);
    std::optional<QList<QUrl>> result;
    auto task = choose(chooser, result);
    // Guarded, because the dialog is deleted during the test, either here or by itself after
    // answering, and the last check waits for the pointer to become null.
    QPointer<QFileDialog> dialog = openDialog();
    QVERIFY(dialog);

    if (ending == QStringLiteral("accept")) {
        dialog->setDirectory(folder.path());
        QStringList quoted;
        // Several names go into the dialog as one quoted text, here "a.txt" "b.pdf", each taken
        // relative to the directory set above.
        for (const QString& name : chosen)
            quoted.append(u'"' + name + u'"');
        dialog->selectFile(quoted.join(u' '));
        // QFileDialog::accept() is protected, but it is public in QDialog and virtual, so the cast
        // still runs the file dialog's own version.
        static_cast<QDialog*>(dialog.data())->accept();
    } else if (ending == QStringLiteral("reject")) {
        dialog->reject();
    } else {
        // Neither accepted nor rejected: the waiting coroutine must still be resumed, with an
        // empty list.
        delete dialog.data();
    }
    QTRY_VERIFY(result);
    QList<QUrl> expected;
    for (const QString& name : chosen)
        expected.append(QUrl::fromLocalFile(folder.filePath(name)));
    QList<QUrl> answered = *result;
    std::sort(answered.begin(), answered.end());
    QCOMPARE(answered, expected);
    // The dialog goes once it has answered.
    QTRY_VERIFY(!dialog);
}

void FileDialogDocumentChooserTest::opensInTheLastFolderElseInDocuments_data()
{
    QTest::addColumn<QString>("stored"); // "": none; else a folder below the home
    // Read only when a folder is stored, so its value in the first two rows has no effect.
    QTest::addColumn<bool>("storedExists");
    QTest::addColumn<bool>("hasDocuments");
    QTest::addColumn<QString>("expected"); // below the home; "" is the home itself

    QTest::newRow("first use: the documents") << "" << false << true << "Documents";
    QTest::newRow("first use without documents: the home") << "" << false << false << "";
    QTest::newRow("the last folder") << "Papers/2024" << true << true << "Papers/2024";
    QTest::newRow("the last folder is gone: the documents") << "Papers/2024" << false << true << "Documents";
}

void FileDialogDocumentChooserTest::opensInTheLastFolderElseInDocuments()
{
    QFETCH(QString, stored);
    QFETCH(bool, storedExists);
    QFETCH(bool, hasDocuments);
    QFETCH(QString, expected);

    QTemporaryDir home;
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing; the restore below depends on that difference.
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    const QString savedCurrent = QDir::currentPath();
    // On Linux, Qt finds the home and documents folders through these variables, so they must be
    // changed before the chooser looks for a folder.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    // A failed check returns from the middle of the function, so the environment and current
    // directory are put back by a guard rather than by closing lines.
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : { std::pair("HOME", savedHome), std::pair("XDG_CONFIG_HOME", savedConfig) }) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        QDir::setCurrent(savedCurrent);
    });
    if (hasDocuments)
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Documents")));
    QSettings store(home.filePath(QStringLiteral("Lectoria.conf")), QSettings::IniFormat);
    if (!stored.isEmpty()) {
        store.setValue(FileDialogDocumentChooser::lastFolderKey, home.filePath(stored));
        if (storedExists)
            QVERIFY(QDir(home.path()).mkpath(stored));
    }
    // Started from somewhere else altogether.
    QVERIFY(QDir::setCurrent(QDir::rootPath()));

    FileDialogDocumentChooser chooser(nullptr, &store);
    std::optional<QList<QUrl>> result;
    auto task = choose(chooser, result);
    QFileDialog* dialog = openDialog();
    QVERIFY(dialog);
    const QString folder = expected.isEmpty() ? home.path() : home.filePath(expected);
    // A dialog given no directory would open in the current one, the root, and fail this in all
    // four rows.
    QCOMPARE(dialog->directory().absolutePath(), QDir(folder).absolutePath());
    dialog->reject();
    QTRY_VERIFY(result);
}

void FileDialogDocumentChooserTest::remembersTheFolderAcrossLaunches()
{
    QTemporaryDir folder;
    touch(folder.filePath(QStringLiteral("Report.pdf")));
    QTemporaryDir settings;
    const QString storePath = settings.filePath(QStringLiteral("Lectoria.conf"));
    {
        // This block stands for the first launch. Leaving it destroys the settings object, which
        // writes pending changes to the file that the second one reads.
        QSettings store(storePath, QSettings::IniFormat);
        FileDialogDocumentChooser chooser(nullptr, &store);
        std::optional<QList<QUrl>> result;
        auto task = choose(chooser, result);
        QFileDialog* dialog = openDialog();
        QVERIFY(dialog);
        dialog->setDirectory(folder.path());
        dialog->selectFile(QStringLiteral("Report.pdf"));
        static_cast<QDialog*>(dialog)->accept();
        QTRY_VERIFY(result);
        QCOMPARE(result->size(), qsizetype(1));
    }
    QSettings store(storePath, QSettings::IniFormat);
    FileDialogDocumentChooser chooser(nullptr, &store);
    // Canonical paths on both sides, so a temporary directory reached through a symbolic link
    // still compares equal.
    QCOMPARE(QDir(chooser.startFolder()).canonicalPath(), QDir(folder.path()).canonicalPath());
}

QTEST_MAIN(FileDialogDocumentChooserTest)
#include "tst_filedialogdocumentchooser.moc"
