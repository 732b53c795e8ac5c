/*
 * Converts the preferences to and from JSON and brings them into range. The two directions share
 * one set of key constants. Decoding checks types and the font family's name but leaves the voice
 * and the numbers as found; sanitized() is a separate step that a caller runs on the result.
 */
#include "app/DesktopAppSettings.h"

#include "app/DesktopVoice.h"
#include "base/AppError.h"
#include "base/Json.h"

#include <algorithm>

namespace lectoria {

namespace {

// These texts are the file format: after a key is renamed, a value stored under the old one is
// ignored and its default applies.
const QString selectedVoiceIDKey = QStringLiteral("selectedVoiceID");
const QString playbackSpeedKey = QStringLiteral("playbackSpeed");
const QString followPlaybackKey = QStringLiteral("followPlayback");
const QString readerFontFamilyKey = QStringLiteral("readerFontFamily");
const QString readerFontSizeKey = QStringLiteral("readerFontSize");
const QString showFloatingPlayerAfterCaptureKey = QStringLiteral("showFloatingPlayerAfterCapture");
const QString isGlobalSelectionHotKeyEnabledKey = QStringLiteral("isGlobalSelectionHotKeyEnabled");

// Written so that a NaN lands on the lower bound rather than passing through.
double clamped(double value, double lower, double upper)
{
    // The argument order matters: std::max returns its first argument when the comparison is
    // false, as it is with NaN. With bounds 0.5 and 2.0, a value of 3.0 becomes 2.0 and 0.1
    // becomes 0.5.
    return std::min(upper, std::max(lower, value));
}

} // namespace

DesktopAppSettings DesktopAppSettings::sanitized() const
{
    DesktopAppSettings result = *this;
    if (!DesktopVoice::isKnownID(result.selectedVoiceID))
        result.selectedVoiceID = DesktopVoice::defaultVoiceID();
    result.playbackSpeed = clamped(playbackSpeed, minimumPlaybackSpeed, maximumPlaybackSpeed);
    result.readerFontSize = clamped(readerFontSize, minimumReaderFontSize, maximumReaderFontSize);
    return result;
}

QJsonObject DesktopAppSettings::toJson() const
{
    return QJsonObject {
        { selectedVoiceIDKey, selectedVoiceID },
        { playbackSpeedKey, playbackSpeed },
        { followPlaybackKey, followPlayback },
        { readerFontFamilyKey, desktopReaderFontFamilyName(readerFontFamily) },
        { readerFontSizeKey, readerFontSize },
        { showFloatingPlayerAfterCaptureKey, showFloatingPlayerAfterCapture },
        { isGlobalSelectionHotKeyEnabledKey, isGlobalSelectionHotKeyEnabled },
    };
}

QByteArray DesktopAppSettings::encoded() const
{
    return json::prettySortedBytes(toJson());
}

DesktopAppSettings DesktopAppSettings::fromJson(const QJsonObject& object)
{
    DesktopAppSettings settings;
    if (auto value = json::optionalString(object, selectedVoiceIDKey))
        settings.selectedVoiceID = *value;
    if (auto value = json::optionalDouble(object, playbackSpeedKey))
        settings.playbackSpeed = *value;
    if (auto value = json::optionalBool(object, followPlaybackKey))
        settings.followPlayback = *value;
    // Stored as a name, so an unknown one has no enum value to become and fails the whole decode,
    // unlike an unknown voice, which stays in place until sanitized().
    if (auto value = json::optionalString(object, readerFontFamilyKey)) {
        const std::optional<DesktopReaderFontFamily> family = desktopReaderFontFamilyFromName(*value);
        if (!family)
            throw DecodingError(QStringLiteral("Unknown reader font family “%1”.").arg(*value));
        settings.readerFontFamily = *family;
    }
    // Not limited here: a stored 40 stays 40 until sanitized() makes it 24.
    if (auto value = json::optionalDouble(object, readerFontSizeKey))
        settings.readerFontSize = *value;
    if (auto value = json::optionalBool(object, showFloatingPlayerAfterCaptureKey))
        settings.showFloatingPlayerAfterCapture = *value;
    if (auto value = json::optionalBool(object, isGlobalSelectionHotKeyEnabledKey))
        settings.isGlobalSelectionHotKeyEnabled = *value;
    return settings;
}

DesktopAppSettings DesktopAppSettings::decode(const QByteArray& data)
{
    return fromJson(json::parseObject(data));
}

} // namespace lectoria
