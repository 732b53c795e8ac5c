#include "windows/FileDialogDocumentChooser.h"

#include <QFileDialog>
#include <QFuture>
#include <QMimeDatabase>
#include <QPromise>

#include <QCoroFuture>

#include <memory>

namespace lectoria {

FileDialogDocumentChooser::FileDialogDocumentChooser(QWidget* parent)
    : m_parent(parent)
{
}

QString FileDialogDocumentChooser::nameFilter(const QStringList& mimeTypes)
{
    const QMimeDatabase database;
    QStringList patterns;
    for (const QString& name : mimeTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        for (const QString& pattern : type.globPatterns()) {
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

    // The answer outlives the dialog: a dialog destroyed unanswered (the application quitting)
    // reads as a cancel.
    struct Answer {
        QList<QUrl> urls;
        QPromise<void> done;
    };
    auto answer = std::make_shared<Answer>();
    answer->done.start();
    QFuture<void> done = answer->done.future();
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        if (result == QDialog::Accepted)
            answer->urls = dialog->selectedUrls();
        answer->done.finish();
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [answer] {
        if (!answer->done.future().isFinished())
            answer->done.finish();
    });
    dialog->show();

    co_await done;
    co_return answer->urls;
}

} // namespace lectoria
