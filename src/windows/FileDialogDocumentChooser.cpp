/*
 * Lets the user pick documents in a non-modal dialog and returns them from a coroutine.
 * chooseFiles sets the dialog up, then waits on a future that is finished when the dialog is
 * answered or destroyed; a cancel gives an empty list. An accepted choice also stores its folder
 * in the settings, where startFolder finds it for the next dialog.
 */
#include "windows/FileDialogDocumentChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QMimeDatabase>
#include <QPromise>
#include <QSettings>
#include <QStandardPaths>

#include <QCoroFuture>

#include <memory>

namespace lectoria {

// Settings are created here only when none are passed in. m_ownFolderStore must stay declared
// before m_folderStore, which is initialised from it.
FileDialogDocumentChooser::FileDialogDocumentChooser(QWidget* parent, QSettings* folderStore)
    : m_parent(parent)
    , m_ownFolderStore(folderStore ? nullptr
                                   : std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Lectoria"), QStringLiteral("Lectoria")))
    , m_folderStore(folderStore ? folderStore : m_ownFolderStore.get())
{
}

FileDialogDocumentChooser::~FileDialogDocumentChooser() = default;

QString FileDialogDocumentChooser::startFolder() const
{
    const QString last = m_folderStore->value(lastFolderKey).toString();
    // The stored folder may have been removed since, and a relative path would be resolved against
    // the current directory, so both are turned down.
    if (!last.isEmpty() && QFileInfo(last).isAbsolute() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString FileDialogDocumentChooser::nameFilter(const QStringList& mimeTypes)
{
    const QMimeDatabase database;
    QStringList patterns;
    for (const QString& name : mimeTypes) {
        // A name the database does not know gives an invalid type without patterns, which adds
        // nothing to the filter.
        const QMimeType type = database.mimeTypeForName(name);
        for (const QString& pattern : type.globPatterns()) {
            // Types can share a pattern; each is listed once, in the order first met.
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return QStringLiteral("Documents (%1)").arg(patterns.join(u' '));
}

QCoro::Task<QList<QUrl>> FileDialogDocumentChooser::chooseFiles(QString title, QStringList mimeTypes)
{
    auto* dialog = new QFileDialog(m_parent.data(), title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter(mimeTypes));
    dialog->setWindowModality(Qt::NonModal);
    dialog->setDirectory(startFolder());

    // The answer outlives the dialog: a dialog destroyed unanswered (the application quitting)
    // reads as a cancel.
    struct Answer {
        QList<QUrl> urls;
        QPromise<void> done;
    };
    auto answer = std::make_shared<Answer>();
    answer->done.start();
    QFuture<void> done = answer->done.future();
    // The store may go with the chooser while the dialog is open; the dialog then remembers nothing.
    QPointer<QSettings> store(m_folderStore);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer, store](int result) {
        if (result == QDialog::Accepted) {
            answer->urls = dialog->selectedUrls();
            // Only the first file counts, and only if it is local: /books/a.pdf stores /books,
            // while a remote choice leaves the remembered folder as it was.
            if (store && !answer->urls.isEmpty() && answer->urls.first().isLocalFile())
                store->setValue(lastFolderKey, QFileInfo(answer->urls.first().toLocalFile()).absolutePath());
        }
        // Finished only after the urls are stored, since this is what lets the waiting coroutine
        // go on and read them.
        answer->done.finish();
        // Deleted later because the dialog is still emitting the signal being handled.
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] {
        // An answered dialog comes through here too when it is deleted, with its promise already
        // finished.
        if (!answer->done.future().isFinished())
            answer->done.finish();
    });
    dialog->show();

    // From here on only locals are used, not members, so the chooser may be destroyed while the
    // dialog is open.
    co_await done;
    co_return answer->urls;
}

} // namespace lectoria
