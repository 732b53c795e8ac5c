#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

namespace lectoria::test {

// The user's hands on the test display, through xdotool (XTest): what they do reaches whichever
// window has the focus or lies under the pointer, exactly as real input would.
namespace userinput {

// Whether the display and xdotool are there.
bool isAvailable();
// Presses a key combination such as "ctrl+Return", "space" or "super+e" on the focused window.
bool pressKeys(const QString& keys);
// Types text into the focused window.
bool typeText(const QString& text);
// Moves the pointer there and clicks the left button.
bool click(QPoint point);
// Moves the pointer there and clicks the left button twice, quickly enough to be a double click.
bool doubleClick(QPoint point);
// Presses the left button at `from`, moves to `to` and lets go there, as a selection with the mouse.
bool drag(QPoint from, QPoint to);
// Moves the pointer there and clicks the right button (a context menu).
bool rightClick(QPoint point);
// Moves the pointer there and turns the wheel by `steps` notches: down when positive, up when negative.
bool scroll(QPoint point, int steps);
// Brings the visible window of this process to the front and gives it the focus.
bool activateWindowOf(qint64 pid);
// Whether a visible window of this process has the focus.
bool hasFocus(qint64 pid);

} // namespace userinput

// Files dragged from a small window of another program. The program stays until this object goes,
// since the window that takes the drop asks it for the files after the drop.
class FileDrag {
public:
    explicit FileDrag(QStringList paths);
    ~FileDrag();
    FileDrag(const FileDrag&) = delete;
    FileDrag& operator=(const FileDrag&) = delete;

    // Drags the files to `target` (display coordinates) and releases them there once the window
    // under the pointer has accepted them. Whether the drop was taken.
    bool dropAt(QPoint target);

private:
    class Source;
    QStringList m_paths;
    std::unique_ptr<Source> m_source;
};

} // namespace lectoria::test
