#include "documents/word/FontSubstitution.h"

#include <QMutex>

#include <memory>

#include <fontconfig/fontconfig.h>

namespace lectoria {

FontSubstitution::FontSubstitution(
    FontTable fontTable, ThemeFonts theme, std::function<bool(const QString&)> isInstalled)
    : m_fontTable(std::move(fontTable))
    , m_themePanose(theme.panoseByTypeface())
    , m_isInstalled(isInstalled ? std::move(isInstalled) : FontSubstitution::isInstalled)
{
}

bool FontSubstitution::isInstalled(const QString& family)
{
    static QMutex mutex;
    static QHash<QString, bool> cache;
    {
        // The lock covers just the lookup and is released before the slow font listing. Two
        // threads may therefore both list a new name, and the second insert stores the same answer
        // again.
        const QMutexLocker lock(&mutex);
        if (const auto found = cache.constFind(family); found != cache.constEnd())
            return *found;
    }
    // A configuration of our own, released with the process's statics.
    static const std::unique_ptr<FcConfig, void (*)(FcConfig*)> config(FcInitLoadConfigAndFonts(), FcConfigDestroy);
    bool installed = false;
    // An empty name, or a configuration that failed to load, counts as not installed, and that
    // answer is cached too.
    if (!family.isEmpty() && config) {
        const QByteArray name = family.toUtf8();
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        // Listing matches families exactly (case-insensitively), never a substitute.
        FcFontSet* fonts = FcFontList(config.get(), pattern, objects);
        installed = fonts && fonts->nfont > 0;
        if (fonts)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    const QMutexLocker lock(&mutex);
    cache.insert(family, installed);
    return installed;
}

std::optional<std::vector<int>> FontSubstitution::parsePanose(QStringView text)
{
    // The exact length guarantees ten numbers in every result, which is why genericFallback can
    // index them without checking the size.
    if (text.size() != 20)
        return std::nullopt;
    const auto digit = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        return -1;
    };
    std::vector<int> numbers;
    for (qsizetype i = 0; i < 20; i += 2) {
        const int high = digit(text[i]);
        const int low = digit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits make one number, high digit first: "0B" gives 0 * 16 + 11 = 11.
        numbers.push_back(high * 16 + low);
    }
    return numbers;
}

QString FontSubstitution::genericFallback(const QString& name) const
{
    static const QString courier = QStringLiteral("Courier New");
    static const QString helvetica = QStringLiteral("Helvetica Neue");
    static const QString times = QStringLiteral("Times New Roman");
    // The Symbol repair recognises symbol text by this font's name; a substitute would hide it, and
    // the bullets and Greek letters set in it would be lost.
    if (name == QLatin1String("Symbol") || m_isInstalled(name))
        return name;
    const auto entry = m_fontTable.entries.constFind(name);
    const FontTable::Entry* font = entry == m_fontTable.entries.constEnd() ? nullptr : &*entry;
    std::optional<std::vector<int>> panose;
    // Digits in the font table win even when they do not parse; the theme is not asked then.
    if (font && font->panose)
        panose = parsePanose(*font->panose);
    else if (const auto theme = m_themePanose.constFind(name); theme != m_themePanose.constEnd())
        panose = parsePanose(*theme);
    const auto is
        = [](const std::optional<QString>& value, const char* text) { return value && *value == QLatin1String(text); };
    const int serifStyle = panose ? (*panose)[1] : -1;
    // The order of these tests decides between conflicting hints. Fixed width comes first, so a
    // "swiss" font with "fixed" pitch becomes Courier New, and a named family goes before the
    // serif style of the same group.
    if (font && is(font->pitch, "fixed"))
        return courier;
    if (font && is(font->family, "modern"))
        return courier;
    if (panose && (*panose)[3] == 9)
        return courier;
    if (font && is(font->family, "swiss"))
        return helvetica;
    // For "020B0604020202020204" the second number is 11, so without earlier hints the font
    // becomes Helvetica Neue; "0202..." gives 2 and Times New Roman. Values such as 0, 1 and 14
    // decide nothing.
    if (serifStyle == 11 || serifStyle == 12 || serifStyle == 13 || serifStyle == 15)
        return helvetica;
    if (font && is(font->family, "roman"))
        return times;
    if (serifStyle >= 2 && serifStyle <= 10)
        return times;
    return name;
}

} // namespace lectoria
