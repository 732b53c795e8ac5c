#pragma once

#include <QByteArray>
#include <QStringList>

namespace lectoria::test {

// An OpenDocument text whose body is `paragraphs`, each a text:p of plain text.
QByteArray openDocumentText(const QStringList& paragraphs);

// An OpenDocument text of `paragraphs` and a table of one written cell whose empty cells repeat
// `repeatedCells` times, as a spreadsheet's formatted tail does: in a spreadsheet object embedded in
// the text (a folder of its own, which a converter makes a picture of), or as the text's own table.
QByteArray openDocumentWithRepeatedCells(const QStringList& paragraphs, qint64 repeatedCells, bool embedded);

// An OpenDocument text of automatic styles and body markup (the inside of office:text), as written.
QByteArray openDocumentWithMarkup(const QString& automaticStyles, const QString& body);

} // namespace lectoria::test
