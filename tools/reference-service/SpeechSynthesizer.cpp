#include "SpeechSynthesizer.h"

#include "base/AppError.h"

#include <espeak-ng/speak_lib.h>

#include <cmath>
#include <mutex>
#include <string>

namespace lectoria::reference {

namespace {

struct WordEvent {
    int textPosition; // 1-based, in code points
    int length; // in code points
    int sample;
};

struct Collector {
    std::vector<qint16> samples;
    std::vector<WordEvent> words;
};

std::mutex engineMutex;
Collector* currentCollector = nullptr; // guarded by engineMutex

int onSynthesis(short* wave, int count, espeak_EVENT* events)
{
    if (wave && count > 0)
        currentCollector->samples.insert(currentCollector->samples.end(), wave, wave + count);
    for (; events && events->type != espeakEVENT_LIST_TERMINATED; ++events) {
        if (events->type == espeakEVENT_WORD)
            currentCollector->words.push_back({ events->text_position, events->length, events->sample });
    }
    return 0;
}

// The engine's sample rate, or a negative value when it could not start.
int engineSampleRate()
{
    static const int rate = [] {
        const int result = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (result > 0)
            espeak_SetSynthCallback(onSynthesis);
        return result;
    }();
    return rate;
}

[[noreturn]] void failSynthesis(const QString& detail)
{
    throw AppError(QStringLiteral("SpeechSynthesizer"), 1, detail);
}

// The text as the engine reads it, and where each of its code points starts in the UTF-16 text.
struct WideText {
    std::wstring characters;
    std::vector<qint64> offsets; // one per code point, plus the text's length
};

WideText wideText(const QString& text)
{
    WideText wide;
    const qint64 length = text.size();
    for (qint64 i = 0; i < length; ++i) {
        wide.offsets.push_back(i);
        const QChar c = text.at(i);
        char32_t scalar = c.unicode();
        if (c.isHighSurrogate() && i + 1 < length && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(c, text.at(i + 1));
            ++i;
        } else if (c.isSurrogate() || scalar < 0x20 || scalar == 0x7F) {
            // Nothing to say for these, and the engine would stop at a NUL.
            scalar = u' ';
        }
        wide.characters.push_back(static_cast<wchar_t>(scalar));
    }
    wide.offsets.push_back(length);
    return wide;
}

bool isSpace(const QString& text, qint64 offset)
{
    return text.at(offset).isSpace();
}

// The engine reports a word by code-point position and length, sometimes more than once for one
// word (numbers read as several words) and sometimes for the space after it; keep one mark per word,
// trimmed to its characters, in time order.
QList<SpeechMark> marksFromWords(
    const QString& text, const WideText& wide, const std::vector<WordEvent>& words, int sampleRate)
{
    QList<SpeechMark> marks;
    const qint64 codePoints = static_cast<qint64>(wide.characters.size());
    qint64 lastEnd = 0;
    double lastTime = 0;
    for (const WordEvent& word : words) {
        const qint64 first = qint64(word.textPosition) - 1;
        if (first < 0 || first >= codePoints || word.length <= 0)
            continue;
        qint64 start = wide.offsets[first];
        qint64 end = wide.offsets[std::min(first + word.length, codePoints)];
        while (start < end && isSpace(text, start))
            ++start;
        while (end > start && isSpace(text, end - 1))
            --end;
        const double time = std::round(double(word.sample) / sampleRate * 1000.0) / 1000.0;
        if (start >= end || start < lastEnd || time < lastTime)
            continue;
        marks.append({ time, start, end });
        lastEnd = end;
        lastTime = time;
    }
    return marks;
}

} // namespace

SpeechSynthesizer::Speech SpeechSynthesizer::synthesize(const QString& text, const SynthesisVoice& voice)
{
    const WideText wide = wideText(text);
    Collector collector;
    Speech speech;
    {
        std::lock_guard lock(engineMutex);
        speech.sampleRate = engineSampleRate();
        if (speech.sampleRate <= 0)
            failSynthesis(QStringLiteral("The speech engine could not start."));

        espeak_VOICE properties {};
        properties.languages = voice.language.constData();
        properties.gender = voice.gender == SynthesisVoice::Gender::female ? 2 : 1;
        if (espeak_SetVoiceByProperties(&properties) != EE_OK)
            failSynthesis(
                QStringLiteral("The speech engine has no voice for %1.").arg(QString::fromLatin1(voice.language)));
        espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);

        currentCollector = &collector;
        const espeak_ERROR result
            = espeak_Synth(wide.characters.c_str(), (wide.characters.size() + 1) * sizeof(wchar_t), 0, POS_CHARACTER, 0,
                espeakCHARS_WCHAR | espeakENDPAUSE, nullptr, nullptr);
        currentCollector = nullptr;
        if (result != EE_OK)
            failSynthesis(QStringLiteral("The speech engine failed."));
    }

    speech.samples = std::move(collector.samples);
    if (speech.samples.empty())
        speech.samples.assign(speech.sampleRate / 10, 0); // text without anything to say: a short silence
    speech.marks = marksFromWords(text, wide, collector.words, speech.sampleRate);
    return speech;
}

} // namespace lectoria::reference
