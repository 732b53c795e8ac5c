#include "documents/word/LibreOfficeConverter.h"

#include "platform/sandbox/SandboxLauncher.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace lectoria {

namespace {

// The paths a conversion's files have inside the sandbox.
const QString inputFolder = QStringLiteral("/lectoria/input");
const QString outputFolder = QStringLiteral("/lectoria/output");

// Writer never updates links (0), and no document may load what it links to from outside the
// trusted locations (there are none).
constexpr char profileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
</oor:items>
)";

} // namespace

QString LibreOfficeConverter::program()
{
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

bool LibreOfficeConverter::isAvailable()
{
    return !program().isEmpty();
}

bool LibreOfficeConverter::writeProfile(const QString& profileFolder)
{
    if (!QDir().mkpath(profileFolder + QStringLiteral("/user")))
        return false;
    QFile settings(profileFolder + QStringLiteral("/user/registrymodifications.xcu"));
    const QByteArray bytes(profileSettings);
    return settings.open(QIODevice::WriteOnly | QIODevice::Truncate) && settings.write(bytes) == bytes.size();
}

SandboxLauncher LibreOfficeConverter::sandbox(const QString& profileFolder)
{
    SandboxLauncher launcher;
    // Where Debian keeps LibreOffice's own configuration.
    launcher.addSystemPath(QStringLiteral("/etc/libreoffice"))
        .addFolder(profileFolder, profilePath, SandboxLauncher::Access::readWrite)
        .setHome(profilePath);
    return launcher;
}

std::optional<QByteArray> LibreOfficeConverter::convertToDocx(
    const QByteArray& data, const QString& extension, std::chrono::seconds timeout)
{
    const QString office = program();
    if (office.isEmpty())
        return std::nullopt;
    // One office process at a time: a second one would share nothing and double the memory.
    static QMutex oneAtATime;
    const QMutexLocker lock(&oneAtATime);
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString input = folder.filePath(QStringLiteral("input"));
    const QString output = folder.filePath(QStringLiteral("output"));
    const QString profile = folder.filePath(QStringLiteral("profile"));
    if (!QDir().mkpath(input) || !QDir().mkpath(output) || !writeProfile(profile))
        return std::nullopt;
    // The document gets a fixed name of our own, so nothing of the user's file name reaches the
    // command line.
    const QString name = QStringLiteral("input.") + extension;
    QFile file(QDir(input).filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return std::nullopt;
    file.close();

    SandboxLauncher launcher = sandbox(profile);
    launcher.addFolder(input, inputFolder, SandboxLauncher::Access::readOnly)
        .addFolder(output, outputFolder, SandboxLauncher::Access::readWrite);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!launcher.start(process, office,
            { QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profilePath).toString(),
                QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"),
                outputFolder, inputFolder + u'/' + name }))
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
