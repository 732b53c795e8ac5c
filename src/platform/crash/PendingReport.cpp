/*
 * Converts a crash or hang report to and from line-based text, and into JSON. encoded() writes a
 * magic line, key=value lines, a line that opens the frames, and then one frame per line. parse()
 * reads that form back, including files whose later lines the crash handler wrote itself.
 * payload() builds the JSON and passes each frame through sanitizedFrame(), which drops the
 * module's folder.
 */
#include "platform/crash/PendingReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>

namespace lectoria::crash {

namespace {

// Applied when reading. The crash handler and the hang sampler take at most 96 frames each, so
// their stacks fit.
constexpr qsizetype maximumFrames = 128;
constexpr qsizetype maximumFrameLength = 512;
constexpr qsizetype maximumFieldLength = 256;

// Values stay on their line whatever they hold.
QByteArray oneLine(const QString& text)
{
    // The cut counts UTF-16 units before the conversion, so the UTF-8 result can be longer than
    // 256 bytes. A line break left in a value would begin a new line, which parse() could take for
    // another key or frame.
    QString line = text.left(maximumFieldLength);
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    return line.toUtf8();
}

// Empty, non-numeric and overflowing text all give nullopt, so a damaged number reads as absent
// rather than as 0.
std::optional<qint64> integer(const QByteArray& text, int base = 10)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, base);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

QByteArray PendingReport::encoded() const
{
    QByteArray text = QByteArray(magicLine) + '\n';
    // The inner parentheses matter: key + '=' on its own would be pointer arithmetic on the
    // literal, not concatenation.
    const auto add = [&text](const char* key, const QByteArray& value) { text += key + ('=' + value) + '\n'; };
    add("kind", kind == Kind::crash ? "crash" : "hang");
    add("pid", QByteArray::number(pid));
    add("appVersion", oneLine(appVersion));
    add("osVersion", oneLine(osVersion));
    if (time.isValid())
        add("time", QByteArray::number(time.toSecsSinceEpoch()));
    if (signal)
        add("signal", QByteArray::number(*signal));
    if (signalCode)
        add("signalCode", QByteArray::number(*signalCode));
    if (faultAddress)
        add("faultAddress", "0x" + QByteArray::number(*faultAddress, 16));
    if (terminated)
        add("terminated", "1");
    if (hangDurationMilliseconds)
        add("hangDuration", QByteArray::number(*hangDurationMilliseconds));
    // CrashHandler::install() cuts this text at "ended=" and the handler writes everything from
    // there on. The key must therefore be written in each report, and a field added after it would
    // not reach crash files.
    add("ended", ended ? "1" : "0");
    text += QByteArray(framesLine) + '\n';
    for (const QString& frame : frames)
        text += oneLine(frame) + '\n';
    return text;
}

// A missing magic line is the one reason for nullopt. Beyond that, a file cut off midway still
// yields what was written: unknown keys and malformed lines are skipped, and for most repeated
// keys the last value wins.
std::optional<PendingReport> PendingReport::parse(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != magicLine)
        return std::nullopt;
    PendingReport report;
    report.ended = true;
    bool inFrames = false;
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray& line = lines.at(index);
        if (inFrames) {
            if (!line.trimmed().isEmpty() && report.frames.size() < maximumFrames)
                report.frames.append(QString::fromUtf8(line.left(maximumFrameLength)));
            continue;
        }
        // Everything after this line is a frame, so a frame containing '=' is not mistaken for a
        // field.
        if (line == framesLine) {
            inFrames = true;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Skips lines with no '=' (-1) and with an empty key (0). The split is at the first '=',
        // so "appVersion=1=2" gives the value "1=2".
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (key == "kind")
            report.kind = value == "hang" ? Kind::hang : Kind::crash;
        else if (key == "pid")
            report.pid = integer(value).value_or(0);
        else if (key == "appVersion")
            report.appVersion = QString::fromUtf8(value.left(maximumFieldLength));
        else if (key == "osVersion")
            report.osVersion = QString::fromUtf8(value.left(maximumFieldLength));
        else if (key == "time") {
            if (const auto seconds = integer(value))
                report.time = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC);
        } else if (key == "signal")
            report.signal = integer(value);
        else if (key == "signalCode")
            report.signalCode = integer(value);
        else if (key == "faultAddress") {
            bool ok = false;
            // Read as unsigned because an address with its top bit set does not fit qint64.
            // Without the "0x" prefix ok stays false and the field stays unset, while "0x0" is
            // kept as address 0, which a null dereference can give.
            const quint64 address = value.startsWith("0x") ? value.mid(2).toULongLong(&ok, 16) : 0;
            if (ok)
                report.faultAddress = address;
        } else if (key == "terminated")
            report.terminated = value == "1";
        else if (key == "hangDuration")
            report.hangDurationMilliseconds = integer(value);
        else if (key == "ended")
            report.ended = value == "1";
    }
    return report;
}

QByteArray PendingReport::payload() const
{
    QJsonObject object {
        { QStringLiteral("diagnosticType"), kind == Kind::crash ? QStringLiteral("crash") : QStringLiteral("hang") },
        { QStringLiteral("appVersion"), appVersion },
        { QStringLiteral("osVersion"), osVersion },
    };
    if (time.isValid())
        object.insert(QStringLiteral("timeStamp"), time.toUTC().toString(Qt::ISODate));
    if (signal) {
        object.insert(QStringLiteral("signal"), signalName(*signal));
        object.insert(QStringLiteral("signalNumber"), *signal);
    }
    if (signalCode)
        object.insert(QStringLiteral("signalCode"), *signalCode);
    // Written as text, since a JSON number read as a double holds whole numbers exactly only up to
    // 2^53.
    if (faultAddress)
        object.insert(QStringLiteral("faultAddress"), QStringLiteral("0x") + QString::number(*faultAddress, 16));
    if (terminated)
        object.insert(QStringLiteral("terminationReason"), QStringLiteral("uncaught exception"));
    if (kind == Kind::hang) {
        // Milliseconds become seconds, so 2350 is sent as 2.35; a missing duration is sent as 0.
        object.insert(QStringLiteral("hangDuration"), double(hangDurationMilliseconds.value_or(0)) / 1000.0);
        object.insert(QStringLiteral("hangEnded"), ended);
    }
    QJsonArray stack;
    for (const QString& frame : frames)
        stack.append(sanitizedFrame(frame));
    object.insert(QStringLiteral("callStack"), stack);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString PendingReport::signalName(int signal)
{
    // Names the six signals the crash handler installs for; another number, say 15, becomes
    // "signal 15".
    switch (signal) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    case SIGTRAP:
        return QStringLiteral("SIGTRAP");
    default:
        return QStringLiteral("signal ") + QString::number(signal);
    }
}

// Cuts from the left only, so symbol, offset and address survive. For "/opt/app/tool(run+0x1f)
// [0x55]" the module ends at "(", the last slash before it is the one ahead of "tool", and the
// result is "tool(run+0x1f) [0x55]".
QString PendingReport::sanitizedFrame(const QString& frame)
{
    const QString line = frame.trimmed().left(maximumFrameLength);
    // backtrace_symbols: "module(symbol+offset) [address]", "module(+offset)[address]", "[address]".
    // Read from the right, so that a folder name holding "(" or "[" cannot pass for the symbol.
    qsizetype moduleEnd = line.size();
    if (const qsizetype address = line.lastIndexOf(u'['); address >= 0)
        moduleEnd = address;
    QStringView head = QStringView(line).left(moduleEnd);
    // Without dropping the space before "[", the head would not end with ")" and the symbol would
    // count as part of the module.
    while (head.endsWith(u' '))
        head.chop(1);
    if (head.endsWith(u')')) {
        if (const qsizetype symbol = head.lastIndexOf(u'('); symbol >= 0)
            moduleEnd = symbol;
    }
    // The search stops at the module's end, so a slash inside the parentheses is not taken for a
    // folder separator. A bare "[address]" has an empty module and comes back whole.
    const qsizetype slash = line.left(moduleEnd).lastIndexOf(u'/');
    return slash < 0 ? line : line.mid(slash + 1);
}

} // namespace lectoria::crash
