#pragma once

#include "app/DesktopReaderFontFamily.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace lectoria {

// The user's preferences, kept in desktop-settings.json. A default-constructed value holds the defaults.
struct DesktopAppSettings {
    QString selectedVoiceID = QStringLiteral("af_bella");
    double playbackSpeed = 1.0;
    bool followPlayback = true;
    DesktopReaderFontFamily readerFontFamily = DesktopReaderFontFamily::sansSerif;
    double readerFontSize = 17.0;
    bool showFloatingPlayerAfterCapture = true;
    bool isGlobalSelectionHotKeyEnabled = true;

    bool operator==(const DesktopAppSettings&) const = default;

    static constexpr double minimumPlaybackSpeed = 0.5;
    static constexpr double maximumPlaybackSpeed = 2.0;
    static constexpr double minimumReaderFontSize = 12.0;
    static constexpr double maximumReaderFontSize = 24.0;

    // An unknown voice becomes the default voice; speed and font size are clamped to their ranges.
    DesktopAppSettings sanitized() const;

    // Every key always present.
    QJsonObject toJson() const;
    // The file's form: indented, keys sorted.
    QByteArray encoded() const;
    // Starts from the defaults; a missing or null key keeps its default and unknown keys are ignored.
    // A value of the wrong type or an unknown font family throws DecodingError. Does not sanitise.
    static DesktopAppSettings fromJson(const QJsonObject& object);
    static DesktopAppSettings decode(const QByteArray& data);
};

} // namespace lectoria
