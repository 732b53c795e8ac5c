/*
 * Runs the program as a short-lived process that receives the text on standard input, and reduces
 * the outcome to one number: its exit code, or -1 if it did not start, end in time or exit
 * normally.
 */
#include "ReadSelectedTextEntry.h"

#include "LectoriaSession.h"

#include <QProcess>

namespace lectoria::test {

int readWithLectoria(const AppHome& home, const QString& text)
{
    QProcess entry;
    entry.setProcessChannelMode(QProcess::MergedChannels);
    entry.setProcessEnvironment(home.environment());
    // The entry hands over what it reads from its standard input.
    entry.start(LectoriaSession::program(), { QStringLiteral("--read-selection") });
    if (!entry.waitForStarted(appWaitMs))
        return -1;
    entry.write(text.toUtf8());
    // Closing the channel marks the end of the text once the buffered bytes are written. The
    // polling below keeps the event loop running, which lets QProcess do that writing.
    entry.closeWriteChannel();
    if (!waitUntil([&] { return entry.state() == QProcess::NotRunning; })) {
        entry.kill();
        entry.waitForFinished(5000);
        qWarning("The Read Selected Text entry never ended");
        return -1;
    }
    if (entry.exitStatus() != QProcess::NormalExit || entry.exitCode() != 0)
        qWarning("The Read Selected Text entry said:\n%s", entry.readAll().constData());
    return entry.exitStatus() == QProcess::NormalExit ? entry.exitCode() : -1;
}

} // namespace lectoria::test
