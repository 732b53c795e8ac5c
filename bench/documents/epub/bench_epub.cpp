/*
 * Times loading an EPUB book of 200 chapters and about a million characters. writeBook assembles
 * the zip archive in memory and saves it in a temporary folder; the benchmark then loads that one
 * file in each iteration, waiting for the coroutine to finish. main creates the Qt application
 * before the benchmarks run, which BENCHMARK_MAIN would not do.
 */
#include "ZipArchiveWriter.h"
#include "documents/epub/EPUBLoader.h"

#include <QCoroTask>
#include <QFile>

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>

using namespace lectoria;

namespace {

// A book of `chapters` chapters and about `characters` characters of prose in paragraphs.
QString writeBook(const QString& folder, int chapters, qsizetype characters)
{
    static const QString sentence = QStringLiteral(
        "The river ran quietly past the old mill, and the children counted the boats that drifted by. ");
    // Needs at least one chapter. Here 1,000,000 / 200 gives 5,000 characters each; six sentences
    // of 93 make a paragraph of 558, so a chapter stops after nine, at 5,022.
    const qsizetype perChapter = characters / chapters;
    test::ZipArchiveWriter zip;
    const auto file = ZipArchive::EntryType::file;
    // The EPUB container format wants the mimetype entry first in the archive.
    zip.add(QStringLiteral("mimetype"), file, "application/epub+zip");
    zip.add(QStringLiteral("META-INF/container.xml"), file,
        "<?xml version=\"1.0\"?><container xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\"><rootfiles>"
        "<rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>");
    QString manifest;
    QString spine;
    for (int c = 0; c < chapters; ++c) {
        QString body = QStringLiteral("<h1>Chapter %1</h1>").arg(c + 1);
        qsizetype written = 0;
        while (written < perChapter) {
            QString paragraph;
            for (int s = 0; s < 6; ++s)
                paragraph += sentence;
            body += QStringLiteral("<p>") + paragraph + QStringLiteral(" <i>Indeed.</i></p>\n");
            written += paragraph.size();
        }
        const QString name = QStringLiteral("chapter%1.xhtml").arg(c);
        zip.add(QStringLiteral("OEBPS/") + name, file,
            (QStringLiteral("<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>") + body
                + QStringLiteral("</body></html>"))
                .toUtf8());
        // The href is relative to the folder of content.opf, so it leaves out OEBPS/; the id must
        // match the idref in the spine, which sets the reading order.
        manifest
            += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>").arg(c).arg(name);
        spine += QStringLiteral("<itemref idref=\"c%1\"/>").arg(c);
    }
    // Added last because the loop above fills the manifest and the spine.
    zip.add(QStringLiteral("OEBPS/content.opf"), file,
        (QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><metadata>"
                        "<title>Benchmark</title></metadata><manifest>")
            + manifest + QStringLiteral("</manifest><spine>") + spine + QStringLiteral("</spine></package>"))
            .toUtf8());
    const QString path = folder + QStringLiteral("/book.epub");
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(zip.finish());
    return path;
}

void BM_LoadEPUB(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString book = writeBook(folder.path(), static_cast<int>(state.range(0)), state.range(1));
    qsizetype length = 0;
    for (auto _ : state) {
        // The book is destroyed within the iteration, so freeing it is timed too.
        EPUBBook loaded = QCoro::waitFor(loadEPUB(book));
        length = loaded.text.length();
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["characters"] = static_cast<double>(length);
}

} // namespace

BENCHMARK(BM_LoadEPUB)->Args({ 200, 1'000'000 })->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Set before the application is constructed, as Qt chooses its platform plugin then; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
