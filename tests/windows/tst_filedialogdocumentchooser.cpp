#include "windows/FileDialogDocumentChooser.h"

#include "documents/PagedDocument.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace lectoria;

namespace {

QCoro::Task<void> choose(FileDialogDocumentChooser& chooser, std::optional<QList<QUrl>>& result)
{
    result = co_await chooser.chooseFiles(QStringLiteral("Open Documents"), supportedDocumentTypes());
}

QFileDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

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
    QTimer::singleShot(0, this, [&] { ran = true; });
    QTRY_VERIFY(ran);
    QVERIFY(!result);

    dialog->reject();
    QTRY_VERIFY(result);
}

void FileDialogDocumentChooserTest::answers_data()
{
    QTest::addColumn<QString>("ending"); // "accept", "reject" or "destroy"
    QTest::addColumn<QStringList>("chosen");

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
    FileDialogDocumentChooser chooser;
    std::optional<QList<QUrl>> result;
    auto task = choose(chooser, result);
    QPointer<QFileDialog> dialog = openDialog();
    QVERIFY(dialog);

    if (ending == QStringLiteral("accept")) {
        dialog->setDirectory(folder.path());
        QStringList quoted;
        for (const QString& name : chosen)
            quoted.append(u'"' + name + u'"');
        dialog->selectFile(quoted.join(u' '));
        static_cast<QDialog*>(dialog.data())->accept();
    } else if (ending == QStringLiteral("reject")) {
        dialog->reject();
    } else {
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

QTEST_MAIN(FileDialogDocumentChooserTest)
#include "tst_filedialogdocumentchooser.moc"
