#pragma once

#include "player/PlayerEnvironment.h"
#include "ui/kit/ColorScheme.h"

#include <QWidget>

class QLabel;

namespace lectoria {

// What the mini player's reader shows while nothing is open: the scan-text sign, "Ready when you
// are" and a hint how to start that follows the global-shortcut setting: with the shortcut on, the
// Read button over "or press" and the boxed keys; with it off, one line about the Read button.
class MiniPlayerIdleContent : public QWidget {
    Q_OBJECT
public:
    MiniPlayerIdleContent(PlayerEnvironment environment, ColorScheme scheme, QWidget* parent = nullptr);

    // The texts shown, top to bottom, the keys' labels included.
    QStringList shownTexts() const;
    // The hint's key caps, left to right (none while the shortcut is off).
    QList<QWidget*> keyCaps() const;

private:
    void sync();
    QWidget* makeHint(bool hotKeyEnabled, const QStringList& keys);
    QStringList shortcutKeys() const;

    PlayerEnvironment m_environment;
    ColorScheme m_scheme;
    QWidget* m_hint = nullptr;
    bool m_hintForHotKey = false;
    QStringList m_hintKeys;
};

} // namespace lectoria
