/*
 * Times three steps of document loading on large generated inputs: reading a text file, marking
 * reading breaks in attributed text and stripping remote references from a chapter. Each input is
 * built once before the timed loop, and throughput is reported in bytes or characters. Only the
 * text import goes through a file, in a temporary folder that lasts until its benchmark returns.
 */
#include "documents/AttributedTextBuilder.h"
#include "documents/DocumentArchive.h"
#include "documents/PagedDocument.h"
#include "documents/loading/DocumentLoader.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace lectoria;

namespace {

// About 10 MB of UTF-8 prose with some accented letters, dashes and emoji.
QByteArray plainText(qsizetype bytes)
{
    const QByteArray sentence
        = QString("The quick brown fox — naïve, über-fast — jumps over the lazy dog 🦊. ").toUtf8();
    QByteArray text;
    text.reserve(bytes + sentence.size());
    int line = 0;
    // The size is checked before each append, so the text may end a sentence and a blank line past
    // the request.
    while (text.size() < bytes) {
        text += sentence;
        if (++line % 8 == 0)
            text += "\n\n";
    }
    return text;
}

void BM_PlainTextImport(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("large.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        state.SkipWithError("cannot write the file");
    file.write(plainText(10 * 1000 * 1000));
    file.close();
    for (auto _ : state)
        benchmark::DoNotOptimize(DocumentLoader::readText(path));
    // The size is taken from the file because plainText overshoots its target.
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_PlainTextImport)->Unit(benchmark::kMillisecond);

// 2,000,000 characters in paragraphs of about 200, three font runs each, a page break every 50.
AttributedText pagedText()
{
    TextAttributes body;
    body.fontFamily = QStringLiteral("Georgia");
    body.fontSize = 12;
    TextAttributes emphasis = body;
    emphasis.italic = true;
    AttributedTextBuilder builder;
    const QString words = QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod ");
    int paragraph = 0;
    // A paragraph is 72 + 72 + 50 characters and one separator, 195 in all, so the loop makes
    // 10,257 paragraphs and 205 page breaks.
    while (builder.length() < 2'000'000) {
        builder.append(words, body);
        builder.append(words, emphasis);
        builder.append(words.left(50), body);
        builder.append(++paragraph % 50 == 0 ? u"\f" : u"\n", body);
    }
    // The builder is not used again, so passing it as an rvalue lets build() take over its
    // contents.
    return std::move(builder).build();
}

void BM_MarkReadingBreaks(benchmark::State& state)
{
    const AttributedText text = pagedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(lectoria::markReadingBreaks(text));
    state.SetItemsProcessed(state.iterations() * text.length());
}
BENCHMARK(BM_MarkReadingBreaks)->Unit(benchmark::kMillisecond);

// A 10 MB chapter with a remote image every few paragraphs: the bounded patterns must finish it
// (a time-out would hand the bytes back unchanged).
void BM_StripRemoteReferences(benchmark::State& state)
{
    // These references are relative: the patterns have to pass over them to reach the remote image
    // after every 20 paragraphs, some 3,800 in all.
    const QByteArray paragraph = "<p class=\"body\">Some text with <a href=\"notes.xhtml#n1\">a note</a> and "
                                 "<span style=\"background:url(img/a.png)\">style</span>.</p>\n";
    QByteArray chapter = "<html><head><link rel=\"stylesheet\" href=\"https://x.org/s.css\"/></head><body>\n";
    while (chapter.size() < 10'000'000) {
        for (int index = 0; index < 20; ++index)
            chapter += paragraph;
        chapter += "<img src=\"https://images.example.org/picture.png\" alt=\"\"/>\n";
    }
    for (auto _ : state) {
        const QByteArray stripped = DocumentArchive::stripRemoteReferences(chapter);
        // The chapter is sure to hold remote references, so an unchanged size means that none was
        // removed.
        if (stripped.size() == chapter.size())
            state.SkipWithError("the patterns ran out of time");
        benchmark::DoNotOptimize(stripped);
    }
    state.SetBytesProcessed(state.iterations() * chapter.size());
}
BENCHMARK(BM_StripRemoteReferences)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
