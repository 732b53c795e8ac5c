#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QThread;

namespace lectoria {

class SelectionCaptureWorker;

// Reads the text selected in another application on an X11 desktop, in three ways: asking the
// application through accessibility (AT-SPI) for its focused element's selection; pressing its Copy
// menu item (Ctrl+C) through accessibility; or typing Ctrl+C into it through XTest. Where
// accessibility sees no focused text at all and the Copy item is not disabled, the PRIMARY selection
// the application owns stands in before either copy. The key is typed only where it surely copies:
// into an application that accessibility describes, that has the keyboard focus, shows no terminal
// and runs none. The two copy ways go through the clipboard and give the user's clipboard back.
//
// Everything runs on one capture thread with its own X connection and accessibility-bus
// connection; captures run one after another. There is one reader per process, since the clipboard
// it guards is one per display.
class SelectionReader : public QObject {
    Q_OBJECT
public:
    enum class LateCopyWatchEnd {
        // The late copy came and the user's clipboard was put back.
        restored,
        // A copy by the user or another application came first, and stays.
        keptOtherCopy,
        // Nothing came within the watch.
        expired,
    };
    Q_ENUM(LateCopyWatchEnd)

    // How long stopping waits for a capture to end before the capture thread is left running.
    static constexpr std::chrono::milliseconds stopTimeout { 2000 };

    static SelectionReader& shared();
    // Stops the shared reader's thread, if it was made, before the application object goes.
    static void stopShared();
    ~SelectionReader() override;

    // Whether selections can be read here: on X11 (XWayland too) and, through accessibility only, on
    // Wayland.
    static bool isSupported();

    // The text selected in the application of process `pid`, or nothing. Text found through
    // accessibility is never blank; text copied through the clipboard is as copied. Never trimmed,
    // never throws.
    QCoro::Task<std::optional<QString>> readSelectedTextFromProcess(qint64 pid);

    // Follows, from now on, which element of each application last took the keyboard focus: an
    // application that is no longer in front reports no focused element, and its selection is read
    // from the element the user left.
    void followFocus();

Q_SIGNALS:
    // A key press waits until the user lets go of the shortcut's modifier keys.
    void waitingForModifierRelease();
    // A background watch for a copy that came too late ended.
    void lateCopyWatchEnded(lectoria::SelectionReader::LateCopyWatchEnd end);

private:
    SelectionReader();
    void start();

    QThread* m_thread = nullptr;
    SelectionCaptureWorker* m_worker = nullptr;
};

} // namespace lectoria
