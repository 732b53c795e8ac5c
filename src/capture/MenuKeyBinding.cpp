/*
 * Turns a toolkit's shortcut text into modifier flags plus a key, so that bindings from different
 * notations can be compared. The last ';' field is cut out first; a leading '<' then selects the
 * bracket reading, and anything else the '+' reading. Both take modifiers off the left and keep
 * what remains as the key, which may not be empty.
 */
#include "capture/MenuKeyBinding.h"

namespace lectoria {

namespace {

int modifierNamed(QStringView name)
{
    const QString lower = name.trimmed().toString().toLower();
    if (lower == QLatin1String("ctrl") || lower == QLatin1String("control") || lower == QLatin1String("primary")
        || lower == QLatin1String("ctl"))
        return MenuKeyBinding::control;
    if (lower == QLatin1String("shift") || lower == QLatin1String("shft"))
        return MenuKeyBinding::shift;
    if (lower == QLatin1String("alt") || lower == QLatin1String("mod1"))
        return MenuKeyBinding::alt;
    // An unknown name still sets a bit: "Meta+Ctrl+C" gives control | other, so isControlC() does
    // not take it for plain Ctrl+C.
    return MenuKeyBinding::other;
}

} // namespace

std::optional<MenuKeyBinding> MenuKeyBinding::parse(QStringView binding)
{
    QStringView field = binding;
    if (const auto lastSeparator = binding.lastIndexOf(u';'); lastSeparator >= 0)
        field = binding.mid(lastSeparator + 1);
    field = field.trimmed();
    if (field.isEmpty())
        return std::nullopt;

    MenuKeyBinding result;
    if (field.startsWith(u'<')) {
        while (field.startsWith(u'<')) {
            const auto close = field.indexOf(u'>');
            if (close < 0)
                return std::nullopt;
            // For "<Primary><Shift>c" the first '>' is at 8, so seven characters from 1 give
            // "Primary" and "<Shift>c" goes round again.
            result.modifiers |= modifierNamed(field.mid(1, close - 1));
            field = field.mid(close + 1);
        }
        result.key = field.trimmed().toString();
        if (result.key.isEmpty())
            return std::nullopt;
        return result;
    }

    // Qt writes further chords after ", ".
    if (field.size() > 1 && field.contains(QLatin1String(", ")))
        return std::nullopt;
    QStringView rest = field;
    for (;;) {
        const auto plus = rest.indexOf(u'+');
        // A '+' that is the last character is the key itself ("Ctrl++").
        if (plus < 0 || plus == rest.size() - 1)
            break;
        // Must follow the last-character test: "+" alone is a key, while "+C" has no modifier name
        // and is refused.
        if (plus == 0)
            return std::nullopt;
        result.modifiers |= modifierNamed(rest.left(plus));
        rest = rest.mid(plus + 1);
    }
    result.key = rest.trimmed().toString();
    if (result.key.isEmpty())
        return std::nullopt;
    return result;
}

} // namespace lectoria
