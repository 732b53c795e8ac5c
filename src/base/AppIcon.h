#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lectoria {

// The interface icons. Each raw value names a Hugeicons glyph compiled into the application; no
// view spells a file name. Widget-free, so that models can say which icon they mean; the interface
// kit draws it (IconImage).
class AppIcon {
public:
    enum Value {
        miniPlayer,
        mainWindow,
        documents,
        history,
        add,
        settings,
        support,
        sidebarLeft,
        sidebarRight,
        search,
        clear,
        close,
        warning,
        checkmark,
        selectedText,
        clipboard,
        pastedText,
        webPage,
        richText,
        dropFiles,
        accessibility,
        chevronDown,
        chevronUpDown,
        scanText,
        skipBack10,
        skipForward10,
        play,
        pause,
    };

    constexpr AppIcon(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    // "Tick02" for `checkmark`.
    QString rawValue() const;
    // The case whose raw value is exactly `raw`, else none.
    static std::optional<AppIcon> fromRawValue(QStringView raw);
    // Every case, in declaration order.
    static const QList<AppIcon>& allCases();

private:
    Value m_value;
};

inline size_t qHash(AppIcon icon, size_t seed = 0) noexcept
{
    return ::qHash(int(AppIcon::Value(icon)), seed);
}

} // namespace lectoria
