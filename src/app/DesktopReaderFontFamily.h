#pragma once

#include <QFont>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace lectoria {

// The font family of the text reader; stored in the settings as the case's name.
enum class DesktopReaderFontFamily { serif, newYork, charter, sansSerif, avenir, monospaced };

// Every family, in the order the settings screen lists them.
const QList<DesktopReaderFontFamily>& allDesktopReaderFontFamilies();
QString desktopReaderFontFamilyName(DesktopReaderFontFamily family);
// None for any text that is not exactly a family's name.
std::optional<DesktopReaderFontFamily> desktopReaderFontFamilyFromName(QStringView name);

// The family's installed font of regular weight at `size` design points (logical pixels), the system
// font when the family's own font is not installed. Needs a QGuiApplication.
QFont readerFont(DesktopReaderFontFamily family, double size);

inline size_t qHash(DesktopReaderFontFamily family, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(family), seed);
}

} // namespace lectoria
