#pragma once

#include <QByteArray>
#include <QStringList>

namespace lectoria::test {

// An OpenDocument text whose body is `paragraphs`, each a text:p of plain text.
QByteArray openDocumentText(const QStringList& paragraphs);

} // namespace lectoria::test
