#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

namespace lectoria {

class X11Connection;

// Super+E for the whole display: a passive grab on the root window through the GUI's own X
// connection, whose key events arrive through a native event filter. The key is the one in the E
// position of the keyboard, whatever its layout prints on it. The grab is taken with every
// combination of Caps Lock and Num Lock, so that neither lock stops it, and only whole: when another
// client holds any of the combinations, none is kept. GUI thread only.
class X11GlobalHotKey final : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11GlobalHotKey(QObject* parent = nullptr);
    ~X11GlobalHotKey() override;

    // Whether the GUI runs on X11; nothing can be grabbed otherwise.
    static bool isSupported();

    // Takes the grab unless it is held already; false when it could not be taken whole.
    bool grab();
    void ungrab();
    bool isGrabbed() const { return m_grabbed; }

Q_SIGNALS:
    // Once per press, while the event is being handled; the key's repeats while it is held are not
    // presses.
    void pressed();

private:
    struct Key {
        unsigned keyCode = 0;
        unsigned modifiers = 0;
        std::vector<unsigned> lockVariants;
    };

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    // The key and masks of the keymap now; nothing when the display has no such key.
    bool lookUpKey();
    void ungrabVariants(const std::vector<unsigned>& variants);

    std::unique_ptr<X11Connection> m_lookup;
    Key m_key;
    unsigned long m_root = 0;
    bool m_grabbed = false;
    bool m_filterInstalled = false;
    bool m_isDown = false;
    // When the key was released, while that release is the last event seen: a press of the same
    // moment right after it is the key's repeat.
    std::optional<unsigned> m_lastReleaseTime;
};

} // namespace lectoria
