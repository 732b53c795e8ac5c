/*
 * Translates icons to glyph names and back through one array indexed by the enum's value. Looking
 * up a name is a direct index, while the reverse scans the array and compares exactly, including
 * case.
 */
#include "base/AppIcon.h"

#include <array>

namespace lectoria {

namespace {

// Entries must follow the enum's order: a case inserted in the middle needs its name at the same
// position.
constexpr std::array<const char*, 28> kRawValues = {
    "PictureInPicture",
    "MaximizeScreen",
    "Note",
    "Clock01",
    "Add01",
    "Settings01",
    "HelpCircle",
    "SidebarLeft",
    "SidebarRight",
    "Search01",
    "CancelCircle",
    "Cancel01",
    "Alert02",
    "Tick02",
    "CursorText",
    "ClipboardPaste",
    "TextAlignLeft",
    "Globe02",
    "File02",
    "FileImport",
    "Accessibility",
    "ArrowDown01",
    "UnfoldMore",
    "ScanText",
    "GoBackward10Sec",
    "GoForward10Sec",
    "PlayFilled",
    "PauseFilled",
};

// The last enumerator, pause, is 27, so the size must be 28. This checks the count, not the order.
static_assert(kRawValues.size() == AppIcon::pause + 1);

} // namespace

QString AppIcon::rawValue() const
{
    return QString::fromLatin1(kRawValues[static_cast<size_t>(m_value)]);
}

std::optional<AppIcon> AppIcon::fromRawValue(QStringView raw)
{
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (raw == QLatin1String(kRawValues[i]))
            return AppIcon(static_cast<Value>(i));
    }
    return std::nullopt;
}

const QList<AppIcon>& AppIcon::allCases()
{
    // Built once, on the first call; later calls return the same list.
    static const QList<AppIcon> cases = [] {
        QList<AppIcon> all;
        for (size_t i = 0; i < kRawValues.size(); ++i)
            all.append(AppIcon(static_cast<Value>(i)));
        return all;
    }();
    return cases;
}

} // namespace lectoria
