/*
 * Reads a local file and wraps its text in a dropped-file request titled after the file. The text
 * is passed on just as the loader returns it.
 */
#include "library/TextCaptureRequestFromFile.h"

#include "base/PathExtension.h"
#include "documents/loading/DocumentLoader.h"

#include <QFileInfo>

namespace lectoria {

TextCaptureRequest textCaptureRequestFromFile(const QUrl& url)
{
    const QString path = url.toLocalFile();
    QString text = DocumentLoader::readText(path);
    return TextCaptureRequest { TextCaptureRequest::Source::droppedFile,
        deletingPathExtension(QFileInfo(path).fileName()), url, std::move(text), QDateTime::currentDateTime(),
        std::nullopt };
}

} // namespace lectoria
