#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lectoria {

// The document-type badges; the raw value of each case is its name.
class FileTypeIcon {
public:
    enum Value { pdf, word, odt, epub, markdown, text, html };

    constexpr FileTypeIcon(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    QString rawValue() const;
    static std::optional<FileTypeIcon> fromRawValue(QStringView raw);
    static const QList<FileTypeIcon>& allCases();

    // The badge for a file name extension given without its dot, in any letter case; none for
    // an extension without a badge, the empty one included.
    static std::optional<FileTypeIcon> forExtension(QStringView extension);

    // The short text on the badge ("PDF", "DOC", …).
    QString badgeText() const;

private:
    Value m_value;
};

inline size_t qHash(FileTypeIcon icon, size_t seed = 0) noexcept
{
    return ::qHash(int(FileTypeIcon::Value(icon)), seed);
}

} // namespace lectoria
