#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <vector>

namespace lectoria {

// Syllables per second of the duration estimate.
inline constexpr double speakingRate = 3.5;

// Length (UTF-16 units), word count and estimated speaking time of a reading text.
struct TextMeasurements {
    qint64 length = 0;
    qint64 wordCount = 0;
    double estimatedDuration = 0;

    TextMeasurements() = default;
    TextMeasurements(qint64 length, qint64 wordCount, double estimatedDuration)
        : length(length)
        , wordCount(wordCount)
        , estimatedDuration(estimatedDuration)
    {
    }
    explicit TextMeasurements(QStringView text);

    bool operator==(const TextMeasurements&) const = default;

    QJsonObject toJson() const;
    // Requires all three keys with their types; throws DecodingError.
    static TextMeasurements fromJson(const QJsonObject& object);
};

size_t qHash(const TextMeasurements& value, size_t seed = 0) noexcept;

// The words of a text: maximal runs of characters whose first scalar is not White_Space.
std::vector<QStringView> splitOnWhitespace(QStringView text);

// Syllables of one word by English spelling rules; at least 1.
qint64 countSyllables(QStringView word);

// Seconds to speak a text: its syllable total / speakingRate, 0 without words.
double estimateSpeechDuration(QStringView text);

} // namespace lectoria
