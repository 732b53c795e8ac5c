#include "speech/CacheKeyText.h"
#include "speech/SpeechDocument.h"

#include <QTest>

using namespace lectoria;

class SpeechDocumentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blankTextHasNoChunks_data();
    void blankTextHasNoChunks();
    void trimmedSingleChunk();
    void chunksCoverTheTextInOrder_data();
    void chunksCoverTheTextInOrder();
    void meteringIDIsLowerCase();
    void chunkIndexContaining_data();
    void chunkIndexContaining();
    void keyVectors();
    void keysDependOnTextAndVoiceOnly();
    void jsonStringLiteralEscapes_data();
    void jsonStringLiteralEscapes();
    void hexStringIsLowerCase();
    void chunkHashTreatsSignedZerosAlike();
};

namespace {

const QUuid itemID(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
const QString bella = QStringLiteral("af_bella");

SpeechChunk chunkWithRange(qint64 index, qint64 start, qint64 end)
{
    SpeechChunk chunk;
    chunk.index = index;
    chunk.range = OffsetRange { start, end };
    return chunk;
}

} // namespace

void SpeechDocumentTest::blankTextHasNoChunks_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks") << QStringLiteral(" \t\n\u200B\u3000\U0001F600");
}

void SpeechDocumentTest::blankTextHasNoChunks()
{
    QFETCH(QString, text);
    if (text.endsWith(QStringLiteral("\U0001F600")))
        text.chop(2); // keep the row's name honest: only blanks remain
    const auto document = SpeechDocument::build(itemID, text, bella);
    QVERIFY(document->chunks.empty());
    QCOMPARE(document->estimatedDuration, 0.0);
    QCOMPARE(document->length, text.size());
    QCOMPARE(document->chunkIndexContaining(0), std::nullopt);
}

void SpeechDocumentTest::trimmedSingleChunk()
{
    const auto document = SpeechDocument::build(itemID, QStringLiteral("  Hello.  "), bella);
    QCOMPARE(document->length, 10);
    QCOMPARE(document->chunks.size(), size_t(1));
    const SpeechChunk& chunk = document->chunks.front();
    QCOMPARE(chunk.index, 0);
    QCOMPARE(chunk.range, (OffsetRange { 2, 8 }));
    QCOMPARE(chunk.text, QStringLiteral("Hello."));
    QCOMPARE(chunk.estimatedDuration, 2 / 3.5);
    QCOMPARE(chunk.cacheKey, QStringLiteral("tts:kokoro:kokoro-v1:mp3:af_bella:b1761bf737ebd3cf"));
    QCOMPARE(document->estimatedDuration, 2 / 3.5);
}

void SpeechDocumentTest::chunksCoverTheTextInOrder_data()
{
    QTest::addColumn<int>("sentences");
    QTest::newRow("a few chunks") << 40;
    // Enough chunks that they are built on several threads.
    QTest::newRow("a book's worth") << 4000;
}

void SpeechDocumentTest::chunksCoverTheTextInOrder()
{
    QFETCH(int, sentences);
    QString text;
    for (int i = 0; i < sentences; ++i)
        text += QStringLiteral("Sentence number %1 reads a little longer than most. ").arg(i);
    text += QStringLiteral("\n\nA closing paragraph with a slash a/b in it.");
    const auto document = SpeechDocument::build(itemID, text, bella);
    QVERIFY(document->chunks.size() > size_t(sentences) / 20);
    double sum = 0;
    qint64 previousEnd = 0;
    for (size_t i = 0; i < document->chunks.size(); ++i) {
        const SpeechChunk& chunk = document->chunks[i];
        QCOMPARE(chunk.index, qint64(i));
        QVERIFY(chunk.range.start >= previousEnd);
        previousEnd = chunk.range.end;
        QCOMPARE(chunk.text, text.sliced(chunk.range.start, chunk.range.length()));
        QCOMPARE(chunk.cacheKey, SpeechChunk::makeCacheKey(chunk.text, bella));
        QCOMPARE(chunk.estimatedDuration, SpeechChunk::estimateDuration(chunk.text));
        sum += chunk.estimatedDuration;
    }
    QCOMPARE(document->estimatedDuration, sum);
}

void SpeechDocumentTest::meteringIDIsLowerCase()
{
    const auto document = SpeechDocument::build(itemID, QStringLiteral("Hi."), bella);
    QCOMPARE(document->meteringID, QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    QCOMPARE(document->itemID, itemID);
    QCOMPARE(document->voiceID, bella);
}

void SpeechDocumentTest::chunkIndexContaining_data()
{
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("before the first chunk") << qint64(-5) << std::optional<qint64>(0);
    QTest::newRow("first offset") << qint64(0) << std::optional<qint64>(0);
    QTest::newRow("last of chunk 0") << qint64(99) << std::optional<qint64>(0);
    QTest::newRow("blank between") << qint64(100) << std::optional<qint64>(1);
    QTest::newRow("last of chunk 1") << qint64(199) << std::optional<qint64>(1);
    QTest::newRow("end of the last chunk") << qint64(200) << std::optional<qint64>();
    QTest::newRow("far beyond") << qint64(100000) << std::optional<qint64>();
}

void SpeechDocumentTest::chunkIndexContaining()
{
    QFETCH(qint64, offset);
    QFETCH(std::optional<qint64>, expected);
    SpeechDocument document;
    document.chunks = { chunkWithRange(0, 0, 100), chunkWithRange(1, 101, 200) };
    QCOMPARE(document.chunkIndexContaining(offset), expected);
}

void SpeechDocumentTest::keyVectors()
{
    const QString description = SpeechChunk::contentDescription(u"Hello.", bella);
    QCOMPARE(description,
        QStringLiteral(
            R"({"text":"Hello.","voiceId":"af_bella","provider":"kokoro","model":"kokoro-v1","format":"mp3"})"));
    QCOMPARE(description.toUtf8().size(), 93);
    QCOMPARE(SpeechChunk::contentDigest(u"Hello.", bella),
        QStringLiteral("b1761bf737ebd3cf9ed76bdea5b72bb4447b215c743aa7f1a90bb5aec05b26db"));
    QVERIFY(SpeechChunk::contentDigest(u"a/b", bella).startsWith(QStringLiteral("7a6bdd077963517d")));
    QCOMPARE(
        SpeechChunk::makeCacheKey(u"a/b", bella), QStringLiteral("tts:kokoro:kokoro-v1:mp3:af_bella:7a6bdd077963517d"));
    // Two paragraphs: the line breaks are escaped inside the digested text.
    QVERIFY(SpeechChunk::contentDescription(u"One.\n\nTwo.", bella)
                .startsWith(QStringLiteral(R"({"text":"One.\n\nTwo.",)")));
}

void SpeechDocumentTest::keysDependOnTextAndVoiceOnly()
{
    const auto first = SpeechDocument::build(QUuid::createUuid(), QStringLiteral("Same words."), bella);
    const auto second = SpeechDocument::build(QUuid::createUuid(), QStringLiteral("  Same words.\n"), bella);
    const auto otherVoice = SpeechDocument::build(itemID, QStringLiteral("Same words."), QStringLiteral("am_adam"));
    QCOMPARE(first->chunks.front().cacheKey, second->chunks.front().cacheKey);
    QVERIFY(first->chunks.front().cacheKey != otherVoice->chunks.front().cacheKey);
    QVERIFY(otherVoice->chunks.front().cacheKey.startsWith(QStringLiteral("tts:kokoro:kokoro-v1:mp3:am_adam:")));
    // Texts that differ only in a lone surrogate keep distinct keys.
    QVERIFY(SpeechChunk::makeCacheKey(QString(QChar(0xD800)), bella)
        != SpeechChunk::makeCacheKey(QString(QChar(0xDC00)), bella));
}

void SpeechDocumentTest::jsonStringLiteralEscapes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("Hello") << QStringLiteral(R"("Hello")");
    QTest::newRow("empty") << QString() << QStringLiteral(R"("")");
    QTest::newRow("solidus") << QStringLiteral("a/b") << QStringLiteral(R"("a\/b")");
    QTest::newRow("quote and reverse solidus") << QStringLiteral(R"(say "x\y")") << QStringLiteral(R"("say \"x\\y\"")");
    QTest::newRow("short escapes") << QStringLiteral("\b\f\n\r\t") << QStringLiteral(R"("\b\f\n\r\t")");
    QTest::newRow("other controls") << QString(QChar(0)) + QChar(0x01) + QChar(0x0B) + QChar(0x1F)
                                    << QStringLiteral(R"("\u0000\u0001\u000b\u001f")");
    QTest::newRow("DEL and beyond stay") << QStringLiteral("\u007F\u00E9\u2028\U0001F600")
                                         << QStringLiteral("\"\u007F\u00E9\u2028\U0001F600\"");
    QTest::newRow("lone surrogates") << QString(QChar(0xD83D)) + u'x' + QChar(0xDE00)
                                     << QStringLiteral(R"("\ud83dx\ude00")");
}

void SpeechDocumentTest::jsonStringLiteralEscapes()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(jsonStringLiteral(value), expected);
}

void SpeechDocumentTest::hexStringIsLowerCase()
{
    QCOMPARE(hexString(QByteArray::fromHex("000fa0ff")), QStringLiteral("000fa0ff"));
    QCOMPARE(hexString(QByteArray()), QString());
}

void SpeechDocumentTest::chunkHashTreatsSignedZerosAlike()
{
    SpeechChunk a = chunkWithRange(0, 0, 3);
    a.text = QStringLiteral("abc");
    SpeechChunk b = a;
    b.estimatedDuration = -0.0;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a, 7), qHash(b, 7));
    b.range.end = 4;
    QVERIFY(!(a == b));
}

QTEST_GUILESS_MAIN(SpeechDocumentTest)
#include "tst_speechdocument.moc"
