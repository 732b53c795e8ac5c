/*
 * Splits a trigger at its plus signs into trimmed key labels, and builds the sentence form by
 * joining those same labels, so the two forms name the same keys.
 */
#include "ui/kit/GlobalShortcutKeys.h"

namespace lectoria {

QStringList globalShortcutKeys(const QString& trigger)
{
    const QString words = trigger.trimmed();
    // A trigger of nothing but spaces counts as none and gives the default pair.
    if (words.isEmpty())
        return { QStringLiteral("Super"), QStringLiteral("E") };
    QStringList keys = words.split(u'+');
    for (QString& key : keys)
        key = key.trimmed();
    // "Ctrl++" names the plus key itself: kept whole rather than guessed at.
    if (keys.contains(QString()))
        return { words };
    return keys;
}

QString globalShortcutLabel(const QString& trigger)
{
    return globalShortcutKeys(trigger).join(u'+');
}

QString keyCapGlyph(const QString& key)
{
    if (key.compare(QLatin1String("Super"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("Meta"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("\u2756");
    return key;
}

} // namespace lectoria
