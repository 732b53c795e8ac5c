#pragma once

#include <QTextDocument>

namespace lectoria {

// A QTextDocument that loads nothing an imported page refers to: images, style sheets and other
// resources stay empty, so importing HTML never touches the network or the file system.
class ResourceFreeTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace lectoria
