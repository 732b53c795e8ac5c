/*
 * Holds the fixed list of voices and answers lookups by ID, with helpers that turn a voice's
 * locale into a region code and a two-letter code into a flag emoji. The list is built once, on
 * the first call of catalog(), and the lookups walk it in order. voiceForID() returns a reference
 * into that static list, not a copy.
 */
#include "app/DesktopVoice.h"

#include <QStringList>

#include <algorithm>

namespace lectoria {

namespace {

// The braces fill the members by position, and five of the arguments share one type, so a swapped
// pair would still compile.
DesktopVoice voice(const char* id, const char* name, const char* language, const char* locale, const char* gender,
    bool isRecommended = false)
{
    return { QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(language), QString::fromUtf8(locale),
        QString::fromUtf8(gender), isRecommended };
}

} // namespace

const QList<DesktopVoice>& DesktopVoice::catalog()
{
    static const QList<DesktopVoice> voices {
        voice("af_heart", "Ava", "American English", "en-US", "Female"),
        voice("af_bella", "Bella", "American English", "en-US", "Female", true),
        voice("af_nicole", "Maya", "American English", "en-US", "Female"),
        voice("af_sarah", "Clara", "American English", "en-US", "Female"),
        voice("am_fenrir", "Miles", "American English", "en-US", "Male"),
        voice("am_michael", "Michael", "American English", "en-US", "Male"),
        voice("am_puck", "Leo", "American English", "en-US", "Male"),
        voice("am_echo", "Ethan", "American English", "en-US", "Male"),
        voice("bf_alice", "Alice", "British English", "en-GB", "Female"),
        voice("bf_emma", "Emma", "British English", "en-GB", "Female"),
        voice("bf_lily", "Lily", "British English", "en-GB", "Female"),
        voice("bm_daniel", "Daniel", "British English", "en-GB", "Male"),
        voice("bm_george", "George", "British English", "en-GB", "Male"),
        voice("bm_lewis", "Lewis", "British English", "en-GB", "Male"),
        voice("jf_alpha", "Aiko", "Japanese", "ja-JP", "Female"),
        voice("jm_kumo", "Ren", "Japanese", "ja-JP", "Male"),
        voice("zf_xiaoxiao", "Mei", "Mandarin Chinese", "zh-CN", "Female"),
        voice("zm_yunjian", "Jian", "Mandarin Chinese", "zh-CN", "Male"),
        voice("ef_dora", "Sofia", "Spanish", "es-ES", "Female"),
        voice("em_alex", "Mateo", "Spanish", "es-ES", "Male"),
        voice("ff_siwis", "Camille", "French", "fr-FR", "Female"),
        voice("hf_alpha", "Anika", "Hindi", "hi-IN", "Female"),
        voice("hm_omega", "Arjun", "Hindi", "hi-IN", "Male"),
        voice("if_sara", "Giulia", "Italian", "it-IT", "Female"),
        voice("im_nicola", "Luca", "Italian", "it-IT", "Male"),
        voice("pf_dora", "Isabela", "Brazilian Portuguese", "pt-BR", "Female"),
        voice("pm_alex", "Rafael", "Brazilian Portuguese", "pt-BR", "Male"),
    };
    return voices;
}

const QString& DesktopVoice::defaultVoiceID()
{
    // This ID must stay in the catalogue: DesktopAppSettings::sanitized() and voiceForID() both
    // fall back on it.
    static const QString id = QStringLiteral("af_bella");
    return id;
}

bool DesktopVoice::isKnownID(QStringView id)
{
    // The comparison is exact and case-sensitive, so “AF_BELLA” is unknown.
    const QList<DesktopVoice>& voices = catalog();
    return std::any_of(voices.begin(), voices.end(), [&](const DesktopVoice& voice) { return voice.id == id; });
}

const DesktopVoice& DesktopVoice::voiceForID(QStringView id)
{
    const QList<DesktopVoice>& voices = catalog();
    for (const DesktopVoice& voice : voices) {
        if (voice.id == id)
            return voice;
    }
    for (const DesktopVoice& voice : voices) {
        if (voice.id == defaultVoiceID())
            return voice;
    }
    // Not reached as long as catalog() contains the default ID, because the second loop then
    // returns at the latest.
    Q_UNREACHABLE();
    return voices.front();
}

QString DesktopVoice::flagEmoji(const QString& code)
{
    QString letters;
    const QString upper = code.trimmed().toUpper();
    // Drops everything but A to Z, so “ us ” gives “US” and a flag, while “en-US” leaves four
    // letters and gives an empty string.
    for (QChar character : upper) {
        if (character >= u'A' && character <= u'Z')
            letters += character;
    }
    return letters.size() == 2 ? regionalIndicatorString(letters) : QString();
}

QString DesktopVoice::regionCode() const
{
    static const QStringList known { QStringLiteral("en-US"), QStringLiteral("en-GB"), QStringLiteral("ja-JP"),
        QStringLiteral("zh-CN"), QStringLiteral("es-ES"), QStringLiteral("fr-FR"), QStringLiteral("hi-IN"),
        QStringLiteral("it-IT"), QStringLiteral("pt-BR") };
    // “pt-BR” gives “BR”; a locale outside the list, such as “en-AU”, gives “US”, so a voice with
    // a new locale needs an entry above.
    return known.contains(locale) ? locale.right(2) : QStringLiteral("US");
}

size_t qHash(const DesktopVoice& voice, size_t seed) noexcept
{
    return qHashMulti(seed, voice.id, voice.name, voice.language, voice.locale, voice.gender, voice.isRecommended);
}

QString regionalIndicatorString(const QString& text)
{
    // Moves A to Z onto the regional indicator symbols: U, 0x55, becomes 0x1F1FA and S, 0x53,
    // becomes 0x1F1F8, a pair shown as one flag. Other characters are shifted too, so flagEmoji()
    // filters first.
    constexpr char32_t shift = 0x1F1A5;
    QString result;
    for (char32_t scalar : text.toUcs4()) {
        // Skips a scalar whose shifted value would pass the last Unicode code point, 0x10FFFF;
        // subtracting on this side tests that before the sum is formed.
        if (scalar > 0x10FFFF - shift)
            continue;
        const char32_t shifted = scalar + shift;
        result += QString::fromUcs4(&shifted, 1);
    }
    return result;
}

} // namespace lectoria
