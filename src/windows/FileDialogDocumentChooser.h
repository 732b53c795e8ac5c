#pragma once

#include "app/DocumentChooser.h"

#include <QPointer>
#include <QWidget>

namespace lectoria {

// The open dialog: files only, several at once, shown without blocking the application.
class FileDialogDocumentChooser final : public DocumentChooser {
public:
    // The dialog is placed over `parent` when it still exists, else on its own.
    explicit FileDialogDocumentChooser(QWidget* parent = nullptr);

    QCoro::Task<QList<QUrl>> chooseFiles(QString title, QStringList mimeTypes) override;

    // One filter with the file patterns of every type: "Documents (*.txt *.pdf …)".
    static QString nameFilter(const QStringList& mimeTypes);

private:
    QPointer<QWidget> m_parent;
};

} // namespace lectoria
