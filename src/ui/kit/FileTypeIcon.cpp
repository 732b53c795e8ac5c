/*
 * Maps between document-type badges, their names, their badge texts and file extensions through
 * constant tables. The enum value doubles as the index into the name and text tables, while
 * extensions have a table of their own because several of them can share one badge.
 */
#include "ui/kit/FileTypeIcon.h"

#include <array>

namespace lectoria {

namespace {

// Both tables follow the order of FileTypeIcon::Value: a new enumerator needs an entry at the same
// position in each, and one in allCases.
constexpr std::array<const char*, 7> kRawValues = { "pdf", "word", "odt", "epub", "markdown", "text", "html" };
constexpr std::array<const char*, 7> kBadgeTexts = { "PDF", "DOC", "ODT", "EPUB", "MD", "TXT", "HTML" };

struct ExtensionBadge {
    const char* extension;
    FileTypeIcon::Value icon;
};

constexpr std::array<ExtensionBadge, 12> kExtensions = { {
    { "pdf", FileTypeIcon::pdf },
    { "docx", FileTypeIcon::word },
    { "doc", FileTypeIcon::word },
    { "odt", FileTypeIcon::odt },
    { "epub", FileTypeIcon::epub },
    { "md", FileTypeIcon::markdown },
    { "markdown", FileTypeIcon::markdown },
    { "txt", FileTypeIcon::text },
    { "text", FileTypeIcon::text },
    { "rtf", FileTypeIcon::text },
    { "html", FileTypeIcon::html },
    { "htm", FileTypeIcon::html },
} };

} // namespace

QString FileTypeIcon::rawValue() const
{
    return QString::fromLatin1(kRawValues[static_cast<size_t>(m_value)]);
}

QString FileTypeIcon::badgeText() const
{
    return QString::fromLatin1(kBadgeTexts[static_cast<size_t>(m_value)]);
}

// The match is exact and case-sensitive: "pdf" is found, "PDF" is not.
std::optional<FileTypeIcon> FileTypeIcon::fromRawValue(QStringView raw)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (raw == QLatin1String(kRawValues[i]))
            return FileTypeIcon(static_cast<Value>(i));
    }
    return std::nullopt;
}

const QList<FileTypeIcon>& FileTypeIcon::allCases()
{
    static const QList<FileTypeIcon> cases { pdf, word, odt, epub, markdown, text, html };
    return cases;
}

std::optional<FileTypeIcon> FileTypeIcon::forExtension(QStringView extension)
{
    // "RTF" becomes "rtf" here and so gets the text badge.
    const QString lower = extension.toString().toLower();
    for (const ExtensionBadge& entry : kExtensions) {
        if (lower == QLatin1String(entry.extension))
            return FileTypeIcon(entry.icon);
    }
    return std::nullopt;
}

} // namespace lectoria
