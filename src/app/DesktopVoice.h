#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

namespace lectoria {

// One of the built-in synthesised voices; `id` is what the speech service and the setting
// `selectedVoiceID` know it by.
struct DesktopVoice {
    QString id;
    QString name;
    QString language;
    QString locale;
    QString gender;
    bool isRecommended = false;

    bool operator==(const DesktopVoice&) const = default;

    // The 27 voices in display order.
    static const QList<DesktopVoice>& catalog();
    static const QString& defaultVoiceID();
    // Exact, case-sensitive.
    static bool isKnownID(QStringView id);
    // The first voice with this id, else the default voice.
    static const DesktopVoice& voiceForID(QStringView id);
    // The flag of a two-letter region code (trimmed, any case, non-letters dropped), else empty.
    static QString flagEmoji(const QString& code);

    // The two-letter region of `locale`; "US" for a locale outside the catalogue's.
    QString regionCode() const;
};

size_t qHash(const DesktopVoice& voice, size_t seed = 0) noexcept;

// Every scalar of `text` shifted by 0x1F1A5, so "A" becomes REGIONAL INDICATOR SYMBOL LETTER A;
// a scalar that would pass U+10FFFF is dropped.
QString regionalIndicatorString(const QString& text);

} // namespace lectoria
