// The decoder of the speech service's MP3 answers: what it reads of a file and how long it takes
// are bounded per call, so a damaged answer fails its chunk as an undecodable one does.
#include "FilesNotWhatTheyClaim.h"
#include "MP3Fixture.h"

#include "base/FileError.h"
#include "platform/audio/AudioError.h"
#include "platform/audio/MP3Decoder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace lectoria;

Q_DECLARE_METATYPE(lectoria::MP3Decoder::Bounds)

class MP3DecoderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void decodesWithinItsBounds_data();
    void decodesWithinItsBounds();
    void fileNotWhatItClaimsIsRefused_data();
    void fileNotWhatItClaimsIsRefused();

private:
    QTemporaryDir m_folder;
};

void MP3DecoderTest::decodesWithinItsBounds_data()
{
    QTest::addColumn<MP3Decoder::Bounds>("bounds");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("the usual bounds") << MP3Decoder::Bounds {} << true;
    // A file read once from its start: the tightest bound an honest file passes.
    QTest::newRow("the file once and its frames")
        << MP3Decoder::Bounds { 1, 16 * 1024, std::chrono::seconds(30) } << true;
    // Less than the file: each call stops where its allowance ends, and the decoder fails as for a
    // damaged file instead of reading on.
    QTest::newRow("less than the file") << MP3Decoder::Bounds { 0, 1'000, std::chrono::seconds(30) } << false;
    QTest::newRow("no time") << MP3Decoder::Bounds { 2, 256 * 1024, std::chrono::milliseconds(-1) } << false;
}

void MP3DecoderTest::decodesWithinItsBounds()
{
    QFETCH(MP3Decoder::Bounds, bounds);
    QFETCH(bool, decodes);
    const QString path = m_folder.filePath(QStringLiteral("tone.mp3"));
    QVERIFY(test::writeToneMP3(path, 44'100, 440.0, 44'100, 1));
    const auto decodeAll = [&]() -> qint64 {
        MP3Decoder decoder(path);
        decoder.setBounds(bounds);
        const qint64 frames = decoder.scanFrameCount();
        decoder.seek(0);
        std::vector<float> buffer(4096);
        qint64 read = 0;
        for (qsizetype got; (got = decoder.read(buffer.data(), 4096)) > 0;)
            read += got;
        return frames == read ? read : -1;
    };
    if (decodes) {
        QCOMPARE(decodeAll(), 44'100);
        return;
    }
    try {
        decodeAll();
        QFAIL("decoded beyond its bounds");
    } catch (const AudioError& error) {
        QCOMPARE(error.code(), int(AudioError::undecodable));
        QVERIFY2(error.localizedDescription().contains(QStringLiteral("beyond its bounds")),
            qPrintable(error.localizedDescription()));
    }
}

Q_DECLARE_METATYPE(test::NotWhatItClaims)

void MP3DecoderTest::fileNotWhatItClaimsIsRefused_data()
{
    QTest::addColumn<test::NotWhatItClaims>("shape");
    QTest::newRow("a link to /dev/zero") << test::NotWhatItClaims::linkToDevZero;
    QTest::newRow("a FIFO") << test::NotWhatItClaims::fifo;
}

// A cached chunk's audio replaced by what it is not fails to open at once, as a file that cannot be read.
void MP3DecoderTest::fileNotWhatItClaimsIsRefused()
{
    QFETCH(test::NotWhatItClaims, shape);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chunk.mp3"));
    QVERIFY(test::makeNotWhatItClaims(path, shape));
    const test::Watchdog watchdog("decoding audio that is not what it claims");
    QVERIFY_THROWS_EXCEPTION(FileError, MP3Decoder { path });
}

QTEST_GUILESS_MAIN(MP3DecoderTest)
#include "tst_mp3decoder.moc"
