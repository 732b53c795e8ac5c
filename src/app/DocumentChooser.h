#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace lectoria {

// Asks the user for document files without blocking the application: the open dialog, or a fake in
// tests. The real one needs Qt Widgets and is installed by the application entry.
class DocumentChooser {
public:
    virtual ~DocumentChooser() = default;

    // Files only, several at once, limited to the given MIME types; the chosen files, or an empty
    // list when the user cancels.
    virtual QCoro::Task<QList<QUrl>> chooseFiles(QString title, QStringList mimeTypes) = 0;
};

} // namespace lectoria
