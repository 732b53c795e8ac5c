#pragma once

#include <QString>

namespace lectoria {

// Where the desktop's "Read Selected Text" entry reaches the running Lectoria on the session bus:
// the method ReadSelectedText(s text) of one object under the application's id. Blank text, and
// text longer than the longest reading the library makes, are refused with the errors below and
// change nothing.
class ReadSelectionService {
public:
    // The application id ("app.lectoria.Lectoria"), owned by the running instance.
    static QString serviceName();
    // The id as a path ("/app/lectoria/Lectoria").
    static QString objectPath();
    static QString interfaceName();
    static inline const QString methodName = QStringLiteral("ReadSelectedText");
    // CaptureSelection(): reads the selection of the application the user works in, as Super+E does;
    // what the desktop's own shortcut runs on a Wayland session.
    static inline const QString captureMethodName = QStringLiteral("CaptureSelection");
    static QString noTextErrorName();
    static inline const QString noTextMessage = QStringLiteral("There's no text to read.");
    static QString tooLongErrorName();
    // A text the library could not keep (a full disk, say); the message says why, as the user sees it.
    static QString notKeptErrorName();
    // The refusal of a text longer than `maximumLength` characters (UTF-16 code units).
    static QString tooLongMessage(qsizetype maximumLength);
};

} // namespace lectoria
