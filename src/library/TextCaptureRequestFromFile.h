#pragma once

#include "capturetypes/TextCaptureRequest.h"

#include <QUrl>

namespace lectoria {

// The request for one dropped or opened text file: droppedFile, the file name without its extension,
// the URL, the text (DocumentLoader::readText) and now. Synchronous; call it off the GUI thread.
// Throws what DocumentLoader::readText throws.
TextCaptureRequest textCaptureRequestFromFile(const QUrl& url);

} // namespace lectoria
