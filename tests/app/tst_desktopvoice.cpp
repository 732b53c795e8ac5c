/*
 * Pins the voice catalogue and the functions that look up a voice, find the region for a locale
 * and build a flag from a region code. Lookups are exact, and an ID that is not found leads to the
 * default voice. The flag tests cover two layers: flagEmoji filters its input and wants two
 * letters, while regionalIndicatorString shifts the scalars of a text. Several tests loop over the
 * catalogue itself, so a new voice is checked by them without a new row.
 */
#include "app/DesktopVoice.h"

#include <QSet>
#include <QTest>

using namespace lectoria;

namespace lectoria {
// Lets QCOMPARE print a voice when a comparison fails. It stands in the voice's own namespace so
// that argument-dependent lookup finds it, and Qt Test frees the returned string. A voice that is
// not recommended ends in an empty part, as in bm_george|George|British English|en-GB|Male|.
char* toString(const DesktopVoice& voice)
{
    return QTest::toString(QStringList { voice.id, voice.name, voice.language, voice.locale, voice.gender,
        voice.isRecommended ? QStringLiteral("recommended") : QString() }
                               .join(u'|'));
}
} // namespace lectoria

class DesktopVoiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void catalogueShape();
    void voiceForID_data();
    void voiceForID();
    void knownIDsAreExact();
    void regionCode_data();
    void regionCode();
    void flagEmoji_data();
    void flagEmoji();
    void regionalIndicatorsDropScalarsPastTheLastOne();
};

void DesktopVoiceTest::catalogueShape()
{
    const QList<DesktopVoice>& voices = DesktopVoice::catalog();
    // This number and the one compared with the size of the set must change together when a voice
    // is added or removed.
    QCOMPARE(voices.size(), 27);
    QCOMPARE(voices.first().id, QStringLiteral("af_heart"));
    QCOMPARE(voices.last(), (DesktopVoice { "pm_alex", "Rafael", "Brazilian Portuguese", "pt-BR", "Male", false }));
    // A set drops duplicates, so two voices with the same ID would leave fewer than 27 entries.
    QSet<QString> ids;
    int recommended = 0;
    for (const DesktopVoice& voice : voices) {
        ids.insert(voice.id);
        QVERIFY2(voice.gender == "Female" || voice.gender == "Male", qPrintable(voice.id));
        if (voice.isRecommended) {
            ++recommended;
            // Together with the count of 1 below, this makes the default voice the single
            // recommended one.
            QCOMPARE(voice.id, DesktopVoice::defaultVoiceID());
        }
    }
    QCOMPARE(ids.size(), 27);
    QCOMPARE(recommended, 1);
    QCOMPARE(DesktopVoice::defaultVoiceID(), QStringLiteral("af_bella"));
}

void DesktopVoiceTest::voiceForID_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<DesktopVoice>("expected");
    const DesktopVoice bella { "af_bella", "Bella", "American English", "en-US", "Female", true };
    QTest::newRow("British voice") << "bm_george"
                                   << DesktopVoice { "bm_george", "George", "British English", "en-GB", "Male", false };
    QTest::newRow("Chinese voice") << "zf_xiaoxiao"
                                   << DesktopVoice { "zf_xiaoxiao", "Mei", "Mandarin Chinese", "zh-CN", "Female",
                                          false };
    QTest::newRow("Hindi voice") << "hm_omega" << DesktopVoice { "hm_omega", "Arjun", "Hindi", "hi-IN", "Male", false };
    // This row and the two below must not fail or give an empty voice: they get the complete
    // default entry.
    QTest::newRow("empty id") << "" << bella;
    QTest::newRow("default in upper case") << "AF_BELLA" << bella;
    QTest::newRow("unknown id") << "xx_nobody" << bella;
}

void DesktopVoiceTest::voiceForID()
{
    QFETCH(QString, id);
    QFETCH(DesktopVoice, expected);
    QCOMPARE(DesktopVoice::voiceForID(id), expected);
}

void DesktopVoiceTest::knownIDsAreExact()
{
    for (const DesktopVoice& voice : DesktopVoice::catalog()) {
        QVERIFY2(DesktopVoice::isKnownID(voice.id), qPrintable(voice.id));
        // The catalogue's IDs contain lower-case letters, so the upper-case form is a different
        // text and must be unknown.
        QVERIFY2(!DesktopVoice::isKnownID(voice.id.toUpper()), qPrintable(voice.id));
        QCOMPARE(DesktopVoice::voiceForID(voice.id), voice);
    }
    QVERIFY(!DesktopVoice::isKnownID(u"Bm_george"));
    QVERIFY(!DesktopVoice::isKnownID(u" bm_george"));
    QVERIFY(!DesktopVoice::isKnownID(u""));
}

void DesktopVoiceTest::regionCode_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("region");
    // The region is what follows the two-letter language and the hyphen: pt-BR gives BR. A locale
    // of another form would make this expectation wrong.
    for (const DesktopVoice& voice : DesktopVoice::catalog())
        QTest::newRow(qPrintable(voice.id)) << voice.locale << voice.locale.mid(3);
    // The region is not simply cut out of the locale: de-DE gives US and not DE.
    QTest::newRow("German") << "de-DE"
                            << "US";
    QTest::newRow("bare language") << "en"
                                   << "US";
    QTest::newRow("empty") << ""
                           << "US";
}

void DesktopVoiceTest::regionCode()
{
    QFETCH(QString, locale);
    QFETCH(QString, region);
    // Works on a copy of the voice, so changing its locale leaves the catalogue alone.
    DesktopVoice voice = DesktopVoice::voiceForID(u"af_bella");
    voice.locale = locale;
    QCOMPARE(voice.regionCode(), region);
}

void DesktopVoiceTest::flagEmoji_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("flag");
    // A flag is two regional indicators, each the letter plus 0x1F1A5. U is 0x55 and gives
    // U+1F1FA; S is 0x53 and gives U+1F1F8.
    const QString us = QStringLiteral("\U0001F1FA\U0001F1F8");
    QTest::newRow("upper case") << "US" << us;
    QTest::newRow("lower case") << "us" << us;
    QTest::newRow("spaces and line breaks around") << " \tUs\n " << us;
    // Characters that are not letters are dropped before counting, so U1S still has its two
    // letters.
    QTest::newRow("digit between letters") << "U1S" << us;
    QTest::newRow("Great Britain") << "GB" << QStringLiteral("\U0001F1EC\U0001F1E7");
    // With three letters there is no flag at all; the code is not cut down to US.
    QTest::newRow("three letters") << "USA" << QString();
    QTest::newRow("one letter") << "U" << QString();
    QTest::newRow("empty") << "" << QString();
    // Ü does not count as a letter here, which leaves just the S, and one letter makes no flag.
    QTest::newRow("letters outside A to Z") << "ÜS" << QString();
    QTest::newRow("space inside") << "U S" << us;
}

void DesktopVoiceTest::flagEmoji()
{
    QFETCH(QString, code);
    QFETCH(QString, flag);
    QCOMPARE(DesktopVoice::flagEmoji(code), flag);
}

void DesktopVoiceTest::regionalIndicatorsDropScalarsPastTheLastOne()
{
    QCOMPARE(regionalIndicatorString(QStringLiteral("AZ")), QStringLiteral("\U0001F1E6\U0001F1FF"));
    // U+10FFFF − 0x1F1A5 is the last scalar that still shifts; the private-use scalar after it is dropped.
    const char32_t scalars[] = { 0xF0E5A, 0xF0E5B, U'A' };
    // The first scalar becomes 0xF0E5A + 0x1F1A5 = 0x10FFFF, the last one in Unicode. The second
    // would become 0x110000 and has to vanish, and the A after it must still be shifted, to
    // 0x1F1E6. The first two take surrogate pairs in a QString, so the function has to go by
    // scalars and not by UTF-16 units.
    const QString text = QString::fromUcs4(scalars, 3);
    const char32_t expected[] = { 0x10FFFF, 0x1F1E6 };
    QCOMPARE(regionalIndicatorString(text), QString::fromUcs4(expected, 2));
    QCOMPARE(regionalIndicatorString(QString()), QString());
}

QTEST_GUILESS_MAIN(DesktopVoiceTest)
#include "tst_desktopvoice.moc"
