/*
 * Checks speech synthesis from the voice lookup through to the decoded MP3. Voice ids are resolved
 * first; the resulting voice and a text then give samples and timed word marks, which are tested
 * against the text's UTF-16 offsets and the audio's length. Encoding is tested on a generated tone
 * and on real speech by decoding the result and comparing it with the input samples. The last test
 * runs several syntheses at once and matches each result to its own text. Each function ending in
 * _data fills the table from which its namesake fetches one row per run, by column name.
 */
#include "GaplessDecoder.h"
#include "MP3Encoder.h"
#include "SpeechSynthesizer.h"
#include "SynthesisVoice.h"

#include <QtConcurrent>
#include <QTest>

#include <cmath>

using namespace lectoria;
using namespace lectoria::reference;

class SpeechSynthesizerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void voicesFollowTheCatalogue_data();
    void voicesFollowTheCatalogue();
    void marksAreWordsOfTheText_data();
    void marksAreWordsOfTheText();
    void encodedAudioPlaysFromSampleZero_data();
    void encodedAudioPlaysFromSampleZero();
    void synthesisedSpeechDecodesToItsOwnLength();
    void concurrentCallsEachGetTheirOwnSpeech();
};

void SpeechSynthesizerTest::voicesFollowTheCatalogue_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("language"); // empty: not a voice of the catalogue
    QTest::addColumn<bool>("female");
    QTest::newRow("af_bella") << "af_bella" << QByteArray("en-us") << true;
    QTest::newRow("am_echo") << "am_echo" << QByteArray("en-us") << false;
    QTest::newRow("bm_george") << "bm_george" << QByteArray("en-gb") << false;
    QTest::newRow("jf_alpha") << "jf_alpha" << QByteArray("ja") << true;
    QTest::newRow("zm_yunjian") << "zm_yunjian" << QByteArray("cmn") << false;
    QTest::newRow("ef_dora") << "ef_dora" << QByteArray("es") << true;
    QTest::newRow("ff_siwis") << "ff_siwis" << QByteArray("fr") << true;
    QTest::newRow("hm_omega") << "hm_omega" << QByteArray("hi") << false;
    QTest::newRow("if_sara") << "if_sara" << QByteArray("it") << true;
    QTest::newRow("pm_alex") << "pm_alex" << QByteArray("pt-br") << false;
    // The lookup is exact: "AF_BELLA" finds nothing although "af_bella" exists. In these last
    // three rows the empty language means that no voice is expected, and the value of female is
    // not looked at.
    QTest::newRow("letter case differs") << "AF_BELLA" << QByteArray() << false;
    QTest::newRow("empty") << "" << QByteArray() << false;
    QTest::newRow("unknown") << "xf_nobody" << QByteArray() << false;
}

void SpeechSynthesizerTest::voicesFollowTheCatalogue()
{
    QFETCH(QString, id);
    QFETCH(QByteArray, language);
    QFETCH(bool, female);
    const std::optional<SynthesisVoice> voice = SynthesisVoice::forID(id);
    // Rows without a language end here, because the checks below dereference the optional.
    if (language.isEmpty()) {
        QVERIFY(!voice);
        return;
    }
    QVERIFY(voice);
    QCOMPARE(voice->language, language);
    QCOMPARE(voice->gender == SynthesisVoice::Gender::female, female);
}

void SpeechSynthesizerTest::marksAreWordsOfTheText_data()
{
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words"); // empty: only the shape of the marks is checked

    QTest::newRow("plain English") << "af_bella"
                                   << "Hello world, this is a test."
                                   << QStringList { "Hello", "world", "this", "is", "a", "test" };
    // The literal's length is fixed at compile time, so the text goes on past the embedded U+0000.
    // The U+0007 stands between "brave" and "new" without a space, and must still separate them
    // into two words.
    QTest::newRow("control character between words")
        << "am_michael" << QStringLiteral("Hello\u0000 brave\u0007new world")
        << QStringList { "Hello", "brave", "new", "world" };
    QTest::newRow("leading emoji, numbers, runs of spaces and lines")
        << "bf_emma" << QStringLiteral("😀 Chapter 12:\n\n  It was   1984 and 😀😀 it rained.") << QStringList();
    QTest::newRow("combining accents") << "ff_siwis"
                                       << QStringLiteral("L'e\u0301te\u0301 est arrive\u0301 a\u0300 Paris.")
                                       << QStringList();
    QTest::newRow("Mandarin") << "zf_xiaoxiao" << QStringLiteral("你好，世界。今天天气很好。") << QStringList();
    QTest::newRow("Japanese kana") << "jm_kumo" << QStringLiteral("こんにちは、せかい。") << QStringList();
    QTest::newRow("Hindi") << "hf_alpha" << QStringLiteral("नमस्ते दुनिया") << QStringList();
    // The space after D800 ends the hex escape, leaving a single high surrogate without its
    // partner. It must produce no mark of its own and must not shift the offsets of "morning".
    QTest::newRow("lone surrogate") << "af_bella" << QStringLiteral("Good \xD800 morning")
                                    << QStringList { "Good", "morning" };
}

void SpeechSynthesizerTest::marksAreWordsOfTheText()
{
    QFETCH(QString, voice);
    QFETCH(QString, text);
    QFETCH(QStringList, words);

    const SpeechSynthesizer::Speech speech = SpeechSynthesizer::synthesize(text, *SynthesisVoice::forID(voice));
    QVERIFY(speech.sampleRate > 0);
    // Length in seconds, the unit in which the marks' times are compared below.
    const double duration = double(speech.samples.size()) / speech.sampleRate;
    QVERIFY(!speech.marks.isEmpty());

    QStringList spoken;
    // Marks are half-open ranges in reading order that may touch but not overlap. In "Hello
    // world", 0..5 is followed by 6..11, and 6 >= 5 holds.
    qint64 previousEnd = 0;
    double previousTime = 0;
    for (const SpeechMark& mark : speech.marks) {
        const QString where = QStringLiteral("mark %1..%2 at %3").arg(mark.start).arg(mark.end).arg(mark.time);
        QVERIFY2(mark.start >= previousEnd && mark.start < mark.end && mark.end <= text.size(), qPrintable(where));
        // An emoji takes two UTF-16 units. A mark starting on the second or ending after the first
        // would cut the pair in half when the text is sliced.
        QVERIFY2(!text.at(mark.start).isLowSurrogate() && !text.at(mark.end - 1).isHighSurrogate(), qPrintable(where));
        QVERIFY2(!text.at(mark.start).isSpace() && !text.at(mark.end - 1).isSpace(), qPrintable(where));
        // Two words may share a time, but none may start at or after the end of the audio.
        QVERIFY2(mark.time >= previousTime && mark.time < duration, qPrintable(where));
        previousEnd = mark.end;
        previousTime = mark.time;
        spoken.append(text.mid(mark.start, mark.end - mark.start));
    }
    if (!words.isEmpty())
        QCOMPARE(spoken, words);
}

void SpeechSynthesizerTest::encodedAudioPlaysFromSampleZero_data()
{
    QTest::addColumn<int>("burstStart");
    QTest::addColumn<int>("length");
    // MP3 frames at 22050 Hz hold 576 samples. So 300 lies inside the first frame, and 9999 is 17
    // whole frames plus 207 samples, which forces the encoder to pad the last one.
    QTest::newRow("burst at the very start") << 0 << 22050;
    QTest::newRow("burst inside the first frame") << 300 << 22050;
    QTest::newRow("burst after a second") << 22067 << 50000;
    QTest::newRow("length not a whole number of frames") << 4000 << 9999;
}

// A tone burst placed at a known sample must be heard at that sample: the encoder's delay and
// padding are removed by the decoder, not left in the timeline the word times refer to.
void SpeechSynthesizerTest::encodedAudioPlaysFromSampleZero()
{
    QFETCH(int, burstStart);
    QFETCH(int, length);
    constexpr int rate = 22050;
    std::vector<qint16> pcm(length, 0);
    // The burst lasts at most 2000 samples, and the smaller bound keeps it inside the buffer.
    // Everything around it stays silent, so the first loud sample after decoding marks its start.
    for (int i = burstStart; i < std::min(length, burstStart + 2000); ++i)
        pcm[i] = static_cast<qint16>(12000 * std::sin(i * 0.2));

    const std::optional<test::DecodedAudio> decoded = test::decodeGapless(MP3Encoder::encode(pcm, rate));
    QVERIFY(decoded);
    QCOMPARE(decoded->sampleRate, long(rate));
    // Equal sizes show that the padding is gone from the end; the position check below covers the
    // start.
    QCOMPARE(decoded->samples.size(), pcm.size());
    // The threshold is a quarter of the tone's peak of 12000. One period is about 31 samples, so
    // the tone passes 3000 within a few samples of its start, while faint coding noise before it
    // is ignored.
    const auto loud
        = std::find_if(decoded->samples.begin(), decoded->samples.end(), [](short s) { return std::abs(s) > 3000; });
    QVERIFY(loud != decoded->samples.end());
    const auto heardAt = std::distance(decoded->samples.begin(), loud);
    // The 32 samples of tolerance are about one period of the tone and far less than a frame, so a
    // frame of delay left at the front would fail.
    QVERIFY2(std::abs(heardAt - burstStart) <= 32, qPrintable(QStringLiteral("heard at %1").arg(heardAt)));
}

void SpeechSynthesizerTest::synthesisedSpeechDecodesToItsOwnLength()
{
    const SpeechSynthesizer::Speech speech
        = SpeechSynthesizer::synthesize(QStringLiteral("The quick brown fox jumps over the lazy dog."),
            *SynthesisVoice::forID(QStringLiteral("bm_lewis")));
    const std::optional<test::DecodedAudio> decoded
        = test::decodeGapless(MP3Encoder::encode(speech.samples, speech.sampleRate));
    QVERIFY(decoded);
    QCOMPARE(decoded->samples.size(), speech.samples.size());
    QVERIFY(speech.marks.last().time < decoded->duration());
}

// The engine is process-wide; callers on several threads must not see each other's samples or words.
void SpeechSynthesizerTest::concurrentCallsEachGetTheirOwnSpeech()
{
    const QStringList texts { QStringLiteral("One two three."), QStringLiteral("Alpha beta gamma delta epsilon."),
        QStringLiteral("Short."), QStringLiteral("Seven eight nine ten eleven twelve.") };
    const SynthesisVoice voice = *SynthesisVoice::forID(QStringLiteral("af_sarah"));
    QList<QFuture<SpeechSynthesizer::Speech>> futures;
    // Two rounds over four texts queue eight calls. Each lambda holds its own copy of the text and
    // voice, so nothing depends on the loop variable once the call runs.
    for (int round = 0; round < 2; ++round) {
        for (const QString& text : texts)
            futures.append(QtConcurrent::run([text, voice] { return SpeechSynthesizer::synthesize(text, voice); }));
    }
    for (int i = 0; i < futures.size(); ++i) {
        const QString& text = texts[i % texts.size()];
        const SpeechSynthesizer::Speech speech = futures[i].result();
        // Every text is plain words split by single spaces, so the number of pieces is the number
        // of marks expected. The last piece carries the full stop, which chopped(1) removes:
        // "three." becomes "three".
        QCOMPARE(speech.marks.size(), text.split(u' ').size());
        QCOMPARE(text.mid(speech.marks.last().start, speech.marks.last().end - speech.marks.last().start),
            text.split(u' ').last().chopped(1));
        // From index 4 on this is the first round's result for the same text; below 4 it is the
        // same future again. Lengths may differ by less than a tenth of a second, and the signed
        // casts keep a negative difference from wrapping.
        const SpeechSynthesizer::Speech alone = futures[i % texts.size()].result();
        QVERIFY(std::abs(qint64(speech.samples.size()) - qint64(alone.samples.size())) < speech.sampleRate / 10);
    }
}

QTEST_GUILESS_MAIN(SpeechSynthesizerTest)
#include "tst_servicespeechsynthesizer.moc"
