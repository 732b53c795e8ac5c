// The unpacking of a book's archive into a private folder.
#include "FuzzSupport.h"

#include "base/AppError.h"
#include "documents/DocumentArchive.h"

#include <QFile>

using namespace lectoria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QDir& scratch = fuzz::scratchFolder();
    const QString archivePath = scratch.filePath(QStringLiteral("input.zip"));
    const QString folder = scratch.filePath(QStringLiteral("book"));
    {
        QFile file(archivePath);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "input written");
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        DocumentArchive::extractAll(archivePath, folder, 200, 1 << 20, 4 << 20);
    } catch (const AppError&) {
    }
    // Whatever the entry names said, nothing may land beside the book's folder.
    const QStringList beside = scratch.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : beside)
        fuzz::require(name == u"input.zip" || name == u"book", "nothing unpacked outside the folder");
    QDir(folder).removeRecursively();
    return 0;
}
