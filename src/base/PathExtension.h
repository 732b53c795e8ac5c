#pragma once

#include <QString>

namespace lectoria {

// The text after the last full stop of a file name that does not start with one; empty when there
// is none ("Report.final.pdf" → "pdf", ".profile" → "").
QString pathExtension(const QString& fileName);

// The file name less its extension and that full stop ("Report.final.pdf" → "Report.final").
QString deletingPathExtension(const QString& fileName);

} // namespace lectoria
