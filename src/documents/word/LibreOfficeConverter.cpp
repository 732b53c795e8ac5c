#include "documents/word/LibreOfficeConverter.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace lectoria {

namespace {

QString executable()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

} // namespace

bool LibreOfficeConverter::isAvailable()
{
    return !executable().isEmpty();
}

std::optional<QByteArray> LibreOfficeConverter::convertToDocx(
    const QByteArray& data, const QString& extension, std::chrono::seconds timeout)
{
    const QString program = executable();
    if (program.isEmpty())
        return std::nullopt;
    // One office process at a time: a second one would share nothing and double the memory.
    static QMutex oneAtATime;
    const QMutexLocker lock(&oneAtATime);
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    // The document gets a fixed name of our own, so nothing of the user's file name reaches the
    // command line.
    const QString input = folder.filePath(QStringLiteral("input.") + extension);
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return std::nullopt;
    file.close();
    const QString output = folder.filePath(QStringLiteral("out"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program,
        { QStringLiteral("-env:UserInstallation=")
                + QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
            QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"), output,
            input });
    if (!process.waitForStarted(10'000))
        return std::nullopt;
    if (!process.waitForFinished(int(std::chrono::milliseconds(timeout).count()))) {
        process.kill();
        process.waitForFinished(5'000);
        return std::nullopt;
    }
    QFile converted(QDir(output).filePath(QStringLiteral("input.docx")));
    if (process.exitStatus() != QProcess::NormalExit || !converted.open(QIODevice::ReadOnly))
        return std::nullopt;
    return converted.readAll();
}

} // namespace lectoria
