// EPUB books: unpacking, the package document, and chapter rendering with confined resources. The
// first byte chooses between a whole book as given and parts (two chapters, then optionally the
// package document, split at the part separator) packed into a valid archive, so mutations reach
// the markup rather than failing the checksums.
#include "FuzzGui.h"
#include "FuzzSupport.h"

#include "EPUBBuilder.h"
#include "TaskRunner.h"

#include "base/AppError.h"
#include "documents/epub/EPUBLoader.h"

#include <QFile>

using namespace lectoria;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::ensureGuiApplication();
    // The loader unpacks below the temporary folder: keep that private to this run.
    qputenv("TMPDIR", QFile::encodeName(fuzz::scratchFolder().path()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray book = fuzz::wholeOrPacked(data, size, 3, [](const QList<QByteArray>& parts) {
        test::EPUBBuilder builder;
        for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), 2); ++i) {
            const QString id = QStringLiteral("c") + QString::number(i);
            builder.addManifestItem({ id, id + QStringLiteral(".xhtml") });
            builder.addSpineEntry({ id, std::nullopt });
            builder.addPackageFile(id + QStringLiteral(".xhtml"), parts[i]);
        }
        builder.addPackageFile(QStringLiteral("image.png"), QByteArray::fromBase64(fuzz::tinyPNG));
        if (parts.size() > 2)
            builder.setPackageDocument(parts[2]);
        return builder.build();
    });
    const QString path = fuzz::scratchFolder().filePath(QStringLiteral("book.epub"));
    {
        QFile file(path);
        fuzz::require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "book written");
        file.write(book);
    }
    try {
        test::run(loadEPUB(path));
    } catch (const AppError&) {
    }
    // The loader's temporary folders are removed on every path.
    const QStringList left = QDir::temp().entryList({ QString::fromLatin1(epubFolderPrefix) + u'*' }, QDir::AllEntries);
    fuzz::require(left.isEmpty(), "no temporary book folder left behind");
    return 0;
}
