/*
 * Checks the sentence a user reads for each kind of error, and the generic one that stands in when
 * an error's own text says nothing. The first table carries errors as shared pointers to the
 * AppError base and sends them through userFacingErrorMessage; the second sends plain strings
 * through cleanedErrorDescription, whose rules also show in the last rows of the first. The errors
 * are built in place, with no real failure behind them.
 */
#include "app/DesktopSettingsError.h"
#include "app/UserFacingErrorMessage.h"
#include "base/FileError.h"
#include "base/URLError.h"
#include "capturetypes/CaptureError.h"
#include "documents/pdf/PDFImportError.h"
#include "documents/text/DocumentCaptureError.h"
#include "speech/SpeechPlaybackError.h"
#include "speech/SpeechServiceError.h"

#include <QTest>

#include <memory>

using namespace lectoria;

using ErrorPointer = std::shared_ptr<const AppError>;

namespace {

// Keeps the whole derived object behind a base pointer. A table column holds one copyable type,
// and storing AppError by value would slice off what the derived class adds.
template <typename Error> ErrorPointer make(Error error)
{
    return std::make_shared<const Error>(std::move(error));
}

// Expected wherever an error's own description is blank or is only the bare platform sentence.
const QString generic = QStringLiteral("Something went wrong. Please try again.");

} // namespace

class UserFacingErrorMessageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void message_data();
    void message();
    void cleanedDescription_data();
    void cleanedDescription();
};

// Plain literals reach the QString column through QTest's overload for const char*, which reads
// them as UTF-8, so the typographic quotes and arrows compare correctly.
void UserFacingErrorMessageTest::message_data()
{
    QTest::addColumn<ErrorPointer>("error");
    QTest::addColumn<QString>("expected");

    QTest::newRow("capture: empty text") << make(CaptureError(CaptureError::Case::emptyText))
                                         << "There is no readable text to read.";
    QTest::newRow("capture: clipboard") << make(CaptureError(CaptureError::Case::clipboardUnavailable))
                                        << "The clipboard does not contain readable text.";
    QTest::newRow("capture: accessibility") << make(CaptureError(CaptureError::Case::accessibilityPermissionRequired))
                                            << "To read selected text, turn on assistive technologies in Lectoria’s "
                                               "Settings › Read from any app › Accessibility.";
    QTest::newRow("capture: no selection") << make(CaptureError(CaptureError::Case::selectedTextUnavailable))
                                           << "No selected text was available. Select text in another app, then "
                                              "try again.";

    // The extension is given without a dot and the sentence adds it: "xyz" becomes ".xyz".
    QTest::newRow("document: unsupported type")
        << make(DocumentCaptureError::unsupportedFileType("xyz")) << "Lectoria cannot read .xyz files yet.";
    QTest::newRow("document: encoding") << make(DocumentCaptureError::unsupportedTextEncoding())
                                        << "Lectoria could not read this document’s text encoding.";
    QTest::newRow("document: unreadable")
        << make(DocumentCaptureError::unreadableDocument())
        << "Lectoria couldn’t open this document. It may be damaged or password-protected.";

    // Shared by the server statuses from 500 to 599, of which the rows below test both ends.
    const QString unavailable
        = QStringLiteral("Lectoria’s audio service is temporarily unavailable. Please try again.");
    // For statuses without a sentence of their own. The text the server sent with them must not
    // reach the user.
    const QString ourEnd = QStringLiteral("Something went wrong on our end. Please try again.");
    QTest::newRow("speech: 408") << make(SpeechServiceError::server(408, "late"))
                                 << "The audio request timed out. Please try again.";
    QTest::newRow("speech: 413") << make(SpeechServiceError::server(413, "big"))
                                 << "This text section is too large to generate audio.";
    // Status 429 reported as a server error has its own wording, different from that of the
    // rateLimited error further down.
    QTest::newRow("speech: 429 as server") << make(SpeechServiceError::server(429, "slow down"))
                                           << "Lectoria is receiving too many requests. Please wait a moment and "
                                              "try again.";
    QTest::newRow("speech: 500") << make(SpeechServiceError::server(500, "boom")) << unavailable;
    QTest::newRow("speech: 599") << make(SpeechServiceError::server(599, "boom")) << unavailable;
    // 499 and 600 lie just outside the range on either side, so an off-by-one in either bound
    // fails one of these two rows.
    QTest::newRow("speech: 499") << make(SpeechServiceError::server(499, "The server's own words")) << ourEnd;
    QTest::newRow("speech: 600") << make(SpeechServiceError::server(600, "The server's own words")) << ourEnd;
    QTest::newRow("speech: 400") << make(SpeechServiceError::server(400, "HTTP 400")) << ourEnd;
    QTest::newRow("speech: rate limited, no message")
        << make(SpeechServiceError::rateLimited(std::nullopt, {})) << "Lectoria is busy. Please try again in a moment.";
    // A message that comes with a rate limit is shown exactly as received: its leading spaces and
    // final line end stay, unlike the descriptions trimmed in the rows near the end.
    QTest::newRow("speech: rate limited, message as received")
        << make(SpeechServiceError::rateLimited(3.0, "  Slow down, friend.\n")) << "  Slow down, friend.\n";
    QTest::newRow("speech: sign in") << make(SpeechServiceError::signInRequired()) << "Sign in to Lectoria to listen.";
    QTest::newRow("speech: invalid response") << make(SpeechServiceError::invalidResponse())
                                              << "Lectoria received an invalid audio response. Please try again.";
    QTest::newRow("speech: no word timings") << make(SpeechServiceError::missingWordTimings())
                                             << "Lectoria received audio without word timings. Please try again.";

    QTest::newRow("playback") << make(SpeechPlaybackError())
                              << "Audio playback stopped unexpectedly. Please try again.";

    // Several network codes share one sentence: two count as offline, three as unreachable and two
    // as an insecure connection.
    const QString offline = QStringLiteral("Lectoria cannot connect to the internet.");
    const QString unreachable = QStringLiteral("Lectoria cannot reach the audio service.");
    const QString insecure = QStringLiteral("Lectoria could not establish a secure connection.");
    QTest::newRow("network: not connected") << make(URLError(URLError::notConnectedToInternet)) << offline;
    QTest::newRow("network: connection lost") << make(URLError(URLError::networkConnectionLost)) << offline;
    QTest::newRow("network: timed out") << make(URLError(URLError::timedOut))
                                        << "The network request timed out. Please try again.";
    QTest::newRow("network: host not found") << make(URLError(URLError::cannotFindHost)) << unreachable;
    QTest::newRow("network: cannot connect") << make(URLError(URLError::cannotConnectToHost)) << unreachable;
    QTest::newRow("network: DNS") << make(URLError(URLError::dnsLookupFailed)) << unreachable;
    QTest::newRow("network: TLS") << make(URLError(URLError::secureConnectionFailed)) << insecure;
    QTest::newRow("network: certificate") << make(URLError(URLError::serverCertificateUntrusted)) << insecure;
    QTest::newRow("network: cancelled") << make(URLError(URLError::cancelled)) << "The request was cancelled.";
    QTest::newRow("network: other code") << make(URLError(URLError::badServerResponse))
                                         << "The server response was invalid.";

    // The detail inside the error is dropped; the user sees only that saved data could not be
    // read.
    QTest::newRow("decoding") << make(DecodingError("Expected a number.")) << "Lectoria could not read saved app data.";

    // Codes 257 and 513 give the same sentence, and the path in the error does not appear in it.
    const QString noPermission = QStringLiteral("Lectoria does not have permission to access this file.");
    QTest::newRow("file 257") << make(FileError(257, "/home/x/a.txt")) << noPermission;
    QTest::newRow("file 513") << make(FileError(513, "/home/x/a.txt")) << noPermission;
    QTest::newRow("file 260") << make(FileError(260, "/home/x/a.txt")) << "Lectoria could not find the requested file.";
    QTest::newRow("file 640") << make(FileError(640, "/home/x/a.txt"))
                              << "There is not enough disk space for Lectoria to save data.";
    QTest::newRow("file 256") << make(FileError(256, "")) << "The file couldn’t be opened.";
    // A plain AppError with the file domain and a code that has no fixed sentence in the rows
    // above: its own description is used, with the white space around it removed.
    QTest::newRow("file domain, code 4") << make(
        AppError(FileError::domainName, 4, "\n  The file “a” doesn’t exist.  \n"))
                                         << "The file “a” doesn’t exist.";
    // Trimming comes before the comparison with the platform sentence; otherwise the spaces at
    // both ends would let it through to the user.
    QTest::newRow("file domain, bare platform sentence")
        << make(AppError(FileError::domainName, 4, " The operation couldn’t be completed. ")) << generic;

    // The expected text comes from the error class itself, so this row checks that the description
    // passes through and not how it is worded.
    QTest::newRow("own description of an unknown kind") << make(
        PDFImportError(PDFImportError::Case::noText)) << PDFImportError::errorDescription(PDFImportError::Case::noText);
    QTest::newRow("settings folder unavailable") << make(DesktopSettingsError::unavailable("No room.")) << "No room.";
    // Only the outer white space goes; the line break between the two lines stays.
    QTest::newRow("other domain, cleaned")
        << make(AppError("SomethingElse", 5, "\n Line one\nline two \n")) << "Line one\nline two";
    QTest::newRow("other domain, blank") << make(AppError("SomethingElse", 5, " \n\t ")) << generic;
}

void UserFacingErrorMessageTest::message()
{
    QFETCH(ErrorPointer, error);
    QFETCH(QString, expected);
    // Passes the base reference, so the right sentence has to be found from what an AppError
    // reference gives access to.
    QCOMPARE(userFacingErrorMessage(*error), expected);
}

void UserFacingErrorMessageTest::cleanedDescription_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << generic;
    QTest::newRow("spaces and line ends") << "  \n\r\n\t " << generic;
    // The sentence is recognised with either apostrophe; this row has the typographic one and the
    // next the ASCII one.
    QTest::newRow("typographic apostrophe") << "The operation couldn’t be completed." << generic;
    QTest::newRow("ASCII apostrophe") << "The operation couldn't be completed." << generic;
    QTest::newRow("bare sentence with spaces") << "  The operation couldn’t be completed.\n" << generic;
    // Only the bare sentence is replaced. With an error number after it the text tells something,
    // so it is kept whole.
    QTest::newRow("sentence with an error number")
        << "The operation couldn’t be completed. (LectoriaMac.Error error 1.)"
        << "The operation couldn’t be completed. (LectoriaMac.Error error 1.)";
    QTest::newRow("line ends around, kept inside") << "\nFirst line\nSecond line\n"
                                                   << "First line\nSecond line";
    QTest::newRow("plain text") << "Disk full."
                                << "Disk full.";
}

void UserFacingErrorMessageTest::cleanedDescription()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(cleanedErrorDescription(text), expected);
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(UserFacingErrorMessageTest)
#include "tst_userfacingerrormessage.moc"
