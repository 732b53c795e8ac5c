#include "app/DesktopReaderFontFamily.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace lectoria {

namespace {

struct FamilyEntry {
    DesktopReaderFontFamily family;
    const char16_t* name;
};

constexpr FamilyEntry entries[] = {
    { DesktopReaderFontFamily::serif, u"serif" },
    { DesktopReaderFontFamily::newYork, u"newYork" },
    { DesktopReaderFontFamily::charter, u"charter" },
    { DesktopReaderFontFamily::sansSerif, u"sansSerif" },
    { DesktopReaderFontFamily::avenir, u"avenir" },
    { DesktopReaderFontFamily::monospaced, u"monospaced" },
};

// A QFont silently substitutes a missing family, so the first installed one is picked explicitly.
std::optional<QString> firstInstalled(std::initializer_list<const char*> families)
{
    for (const char* family : families) {
        const QString name = QString::fromLatin1(family);
        if (QFontDatabase::hasFamily(name))
            return name;
    }
    return std::nullopt;
}

// The desktop's serif face: what fontconfig's generic "serif" resolves to, when that is installed.
std::optional<QString> desktopSerifFamily()
{
    QFont probe(QStringLiteral("serif"));
    probe.setStyleHint(QFont::Serif);
    const QString resolved = QFontInfo(probe).family();
    if (!resolved.isEmpty() && QFontDatabase::hasFamily(resolved))
        return resolved;
    return std::nullopt;
}

void applySize(QFont& font, double size)
{
    // Design points are logical pixels; whole sizes are set exactly, fractional ones through points.
    if (std::round(size) == size && size >= 1) {
        font.setPixelSize(static_cast<int>(size));
        return;
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    font.setPointSizeF(size * 72.0 / dpi);
}

} // namespace

const QList<DesktopReaderFontFamily>& allDesktopReaderFontFamilies()
{
    static const QList<DesktopReaderFontFamily> families = [] {
        QList<DesktopReaderFontFamily> list;
        for (const FamilyEntry& entry : entries)
            list.append(entry.family);
        return list;
    }();
    return families;
}

QString desktopReaderFontFamilyName(DesktopReaderFontFamily family)
{
    for (const FamilyEntry& entry : entries) {
        if (entry.family == family)
            return QString::fromUtf16(entry.name);
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<DesktopReaderFontFamily> desktopReaderFontFamilyFromName(QStringView name)
{
    for (const FamilyEntry& entry : entries) {
        if (name == QStringView(entry.name))
            return entry.family;
    }
    return std::nullopt;
}

QFont readerFont(DesktopReaderFontFamily family, double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    std::optional<QString> named;
    switch (family) {
    case DesktopReaderFontFamily::serif:
        named = firstInstalled({ "Georgia" });
        break;
    // Each named face is followed by a free one of the same design that Debian packages, so the
    // three choices never fall back to one and the same face.
    case DesktopReaderFontFamily::newYork:
        named = firstInstalled({ "Noto Serif" });
        if (!named)
            named = desktopSerifFamily();
        break;
    case DesktopReaderFontFamily::charter:
        named = firstInstalled({ "Charter-Roman", "Charter", "Charis SIL" });
        break;
    case DesktopReaderFontFamily::avenir:
        named = firstInstalled({ "AvenirNext-Regular", "Manrope" });
        break;
    case DesktopReaderFontFamily::monospaced:
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        break;
    case DesktopReaderFontFamily::sansSerif:
        break;
    }
    if (named)
        font.setFamilies({ *named });
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    applySize(font, size);
    return font;
}

} // namespace lectoria
