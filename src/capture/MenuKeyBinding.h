#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace lectoria {

// A menu item's key binding as the accessibility bus reports it, in either toolkit's notation:
// Qt's "Ctrl+Shift+C", GTK's "<Primary><Shift>c" (GTK may prefix the mnemonic and the menu path,
// "c;<Alt>e:c;<Primary>c": the accelerator is the last field).
struct MenuKeyBinding {
    enum Modifier { control = 1, shift = 2, alt = 4, other = 8 };

    int modifiers = 0;
    QString key;

    // Nothing for an empty binding or a sequence of several chords.
    static std::optional<MenuKeyBinding> parse(QStringView binding);

    // Control and C, nothing else: the Copy shortcut.
    bool isControlC() const { return modifiers == control && isC(); }
    // Shift, Control and C: the Copy shortcut of terminals, where Ctrl+C interrupts.
    bool isShiftControlC() const { return modifiers == (control | shift) && isC(); }

    bool operator==(const MenuKeyBinding&) const = default;

private:
    bool isC() const { return key.compare(QLatin1String("c"), Qt::CaseInsensitive) == 0; }
};

} // namespace lectoria
