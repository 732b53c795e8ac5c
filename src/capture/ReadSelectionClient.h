#pragma once

#include <QString>

#include <chrono>
#include <optional>

namespace lectoria {

// `lectoria --read-selection`: hands the text the user selected to the running Lectoria through its
// entry on the session bus (ReadSelectionService), which reads it aloud. The text is the standard
// input when that is a pipe or a file, else the X11 PRIMARY selection (the text selected last,
// anywhere). On a Wayland session without such input it asks the running Lectoria to read the
// selection of the application the user works in, as Super+E does: what PRIMARY holds there is
// whatever the compositor last handed to XWayland, from any application. Needs a QCoreApplication;
// messages go to the standard error.
class ReadSelectionClient {
public:
    static inline const QString commandLineOption = QStringLiteral("--read-selection");

    // The exit status: 0 when Lectoria took the text, 1 otherwise. `service`: the bus name to send to
    // (ReadSelectionService::serviceName() but in tests).
    static int run(const QString& service = {});
    // The text `run` sends: nothing when no text could be had (no display, nobody owns PRIMARY).
    static std::optional<QString> textToSend();
    // Asks the running Lectoria to read the selection of the application the user works in. Nothing on
    // success, else the message to show.
    static std::optional<QString> requestCapture(
        const QString& service = {}, std::chrono::milliseconds timeout = std::chrono::seconds(25));
    // Sends the text (blank text too: Lectoria answers why it refuses it). Nothing on success, else
    // the message to show.
    static std::optional<QString> send(
        const QString& text, const QString& service = {}, std::chrono::milliseconds timeout = std::chrono::seconds(25));
};

} // namespace lectoria
