#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace lectoria::crash {

// What a report says about the program itself.
struct ReportIdentity {
    QString appVersion;
    QString osVersion;
};

// A crash or hang as the crash handler and the hang watchdog leave it in the pending folder, until the
// next launch (or the end of the hang) stores it as a diagnostic payload. It holds only what support
// needs: never the command line, the environment or a path below the user's home.
struct PendingReport {
    enum class Kind { crash, hang };

    Kind kind = Kind::crash;
    qint64 pid = 0;
    QString appVersion;
    QString osVersion;
    // The crash, or the start of the hang.
    QDateTime time;
    std::optional<int> signal;
    std::optional<int> signalCode;
    std::optional<quint64> faultAddress;
    // The process ended through std::terminate (an uncaught exception).
    bool terminated = false;
    std::optional<qint64> hangDurationMilliseconds;
    // False while a hang is still going on (or its process died in it).
    bool ended = true;
    // One line per frame, as backtrace_symbols writes them.
    QStringList frames;

    bool operator==(const PendingReport&) const = default;

    static inline const QString fileSuffix = QStringLiteral(".pending");
    // The first line of every pending file; the crash handler writes the same text by hand.
    static constexpr char magicLine[] = "lectoria-pending-report 1";
    static constexpr char framesLine[] = "frames:";

    // The text form: the magic line, "key=value" lines, the frames line, then one frame a line.
    QByteArray encoded() const;
    // Tolerant: a report cut short by a dying process keeps what it has; unknown keys are ignored.
    // Empty when the text is not a pending report at all.
    static std::optional<PendingReport> parse(const QByteArray& text);

    // The stored payload: a JSON object, each frame's module path cut to its file name.
    QByteArray payload() const;

    // "SIGSEGV" and so on for the signals the handler catches, else "signal <n>".
    static QString signalName(int signal);
    // A frame with its module's folder removed ("/home/a/lectoria(+0x12)[0x5]" → "lectoria(+0x12)[0x5]").
    static QString sanitizedFrame(const QString& frame);
};

} // namespace lectoria::crash
