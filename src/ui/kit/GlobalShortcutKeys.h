#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace lectoria {

// The keys of the global shortcut as every part of the application shows them, one label a key:
// "Super" and "E", or the desktop's own words for the keys it gave the shortcut when it said
// ("Ctrl+Alt+R" shows as "Ctrl", "Alt", "R"; words it does not join with "+" stay one label).
QStringList globalShortcutKeys(const QString& trigger = QString());
// The same keys named in a sentence: "Super+E", or the desktop's joined the same way ("Ctrl+Alt+R").
QString globalShortcutLabel(const QString& trigger = QString());
// What a key cap draws for a key so named: the Super key (KDE's "Meta") as the compact glyph ❖, the
// way a cap shows ⌘; every other key as its name. Sentences and accessible names keep the word.
QString keyCapGlyph(const QString& key);

// Where views learn the desktop's words for the shortcut's keys, and of their changes: the hot key
// controller's `triggerDescription()` and `isUnavailableChanged`, which it emits on every change of
// who holds the key, the words included. Views copy it; a missing function reads as "the desktop
// said nothing".
struct GlobalShortcutTrigger {
    std::function<QString()> description;
    std::function<QMetaObject::Connection(QObject* context, std::function<void()> slot)> observe;
    // Whether keys reach the shortcut now; a missing function reads as yes.
    std::function<bool()> holdsKeys;

    QString current() const { return description ? description() : QString(); }
    bool isHeld() const { return !holdsKeys || holdsKeys(); }
    // None, and an empty label, while no keys reach the shortcut: hints then name no key.
    QStringList keys() const { return isHeld() ? globalShortcutKeys(current()) : QStringList(); }
    QString label() const { return isHeld() ? globalShortcutLabel(current()) : QString(); }
    // Calls `slot` in `context`'s thread at every change, until `context` is gone.
    QMetaObject::Connection follow(QObject* context, std::function<void()> slot) const
    {
        return observe ? observe(context, std::move(slot)) : QMetaObject::Connection();
    }

    template <typename HotKeyController> static GlobalShortcutTrigger from(HotKeyController& controller)
    {
        GlobalShortcutTrigger trigger;
        trigger.description = [&controller] { return controller.triggerDescription(); };
        if constexpr (requires { controller.holdsKeys(); })
            trigger.holdsKeys = [&controller] { return controller.holdsKeys(); };
        trigger.observe = [&controller](QObject* context, std::function<void()> slot) {
            return QObject::connect(&controller, &HotKeyController::isUnavailableChanged, context,
                [slot = std::move(slot)](auto&&...) { slot(); });
        };
        return trigger;
    }
};

} // namespace lectoria
