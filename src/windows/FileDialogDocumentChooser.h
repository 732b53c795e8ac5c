#pragma once

#include "app/DocumentChooser.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QSettings;

namespace lectoria {

// The open dialog: files only, several at once, shown without blocking the application. It opens
// in the folder of the files chosen last (kept across launches), else in the user's documents
// folder, else in the home folder; never in the folder the program happened to be started from.
class FileDialogDocumentChooser final : public DocumentChooser {
public:
    // The user-defaults key of the folder chosen from last.
    static inline const QString lastFolderKey = QStringLiteral("openDocumentsFolder");

    // The dialog is placed over `parent` when it still exists, else on its own. `folderStore` keeps
    // the last folder; null: the user's settings.
    explicit FileDialogDocumentChooser(QWidget* parent = nullptr, QSettings* folderStore = nullptr);
    ~FileDialogDocumentChooser() override;

    QCoro::Task<QList<QUrl>> chooseFiles(QString title, QStringList mimeTypes) override;

    // One filter with the file patterns of every type: "Documents (*.txt *.pdf …)".
    static QString nameFilter(const QStringList& mimeTypes);
    // Where the next dialog opens.
    QString startFolder() const;

private:
    QPointer<QWidget> m_parent;
    std::unique_ptr<QSettings> m_ownFolderStore;
    QSettings* m_folderStore;
};

} // namespace lectoria
