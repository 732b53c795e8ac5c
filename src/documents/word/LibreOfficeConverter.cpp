#include "documents/word/LibreOfficeConverter.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/FolderLock.h"
#include "base/LockedTemporaryFolder.h"

#include "documents/DocumentArchive.h"
#include "documents/word/LibreOfficeInstance.h"
#include "platform/sandbox/SandboxLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lectoria {

namespace {

constexpr std::chrono::seconds startTimeout(120);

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

namespace {

struct Outcome {
    std::optional<QByteArray> docx;
    bool timedOut = false;
};

// Runs one conversion in `launcher`'s sandbox: `input` and `outputInside` are paths inside it,
// `converted` is where the result lies on this side.
Outcome runConversion(const SandboxLauncher& launcher, const QString& office, const QString& input,
    const QString& outputInside, const QString& converted, std::chrono::seconds timeout)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!launcher.start(process, office,
            { QStringLiteral("-env:UserInstallation=")
                    + QUrl::fromLocalFile(LibreOfficeConverter::profilePath).toString(),
                QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                QStringLiteral("--convert-to"), QStringLiteral("docx:MS Word 2007 XML"), QStringLiteral("--outdir"),
                outputInside, input }))
        return {};
    if (!process.waitForFinished(int(std::chrono::milliseconds(timeout).count()))) {
        process.kill();
        process.waitForFinished(5'000);
        return { std::nullopt, true };
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return {};
    try {
        // No more than a package may bring in: what is larger would be refused as it is scanned.
        return { readWholeFile(converted, DocumentArchive::Budget::standardMaxTotalBytes), false };
    } catch (const AppError&) {
        return {};
    }
}

bool writeInput(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A conversion handed to the instance kept running: its files in a folder of their own in the work
// folder, which the instance sees at the same path.
Outcome convertThroughInstance(LibreOfficeInstance& instance, const QString& office, const QByteArray& data,
    const QString& name, std::chrono::seconds timeout)
{
    QTemporaryDir folder(instance.workFolder() + QStringLiteral("/conversion-XXXXXX"));
    if (!folder.isValid() || !QDir().mkpath(folder.filePath(QStringLiteral("output")))
        || !writeInput(folder.filePath(name), data))
        return {};
    const QString inside = LibreOfficeInstance::workPath + u'/' + QFileInfo(folder.path()).fileName();
    return runConversion(instance.sandbox(), office, inside + u'/' + name, inside + QStringLiteral("/output"),
        folder.filePath(QStringLiteral("output/input.docx")), timeout);
}

// A conversion by a LibreOffice of its own, which ends with it.
std::optional<QByteArray> convertAlone(
    const QString& office, const QByteArray& data, const QString& name, std::chrono::seconds timeout)
{
    // Held while the conversion runs; the folder goes with it, the lock after it.
    const LockedTemporaryFolder folder(LibreOfficeConverter::conversionFolderPrefix + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        return std::nullopt;
    const QString input = folder.filePath(QStringLiteral("input"));
    const QString output = folder.filePath(QStringLiteral("output"));
    const QString profile = folder.filePath(QStringLiteral("profile"));
    if (!QDir().mkpath(input) || !QDir().mkpath(output) || !LibreOfficeConverter::writeProfile(profile)
        || !writeInput(QDir(input).filePath(name), data))
        return std::nullopt;
    SandboxLauncher launcher = LibreOfficeConverter::sandbox(profile);
    launcher.addFolder(input, inputFolder, SandboxLauncher::Access::readOnly)
        .addFolder(output, outputFolder, SandboxLauncher::Access::readWrite);
    return runConversion(launcher, office, inputFolder + u'/' + name, outputFolder,
        QDir(output).filePath(QStringLiteral("input.docx")), timeout)
        .docx;
}

} // namespace

namespace {

// Below this much room in the temporary folder LibreOffice cannot write its profile, its own
// temporary files and the converted document.
constexpr qint64 roomForAConversion = 64 * 1024 * 1024;

// A conversion that failed where the temporary folder is (nearly) full failed for want of room:
// LibreOffice does not tell why, but the user can do something about this cause.
void throwIfOutOfRoom()
{
    const QString folder = QDir::tempPath();
    struct statvfs info { };
    if (::statvfs(QFile::encodeName(folder).constData(), &info) == 0
        && qint64(info.f_bavail) * qint64(info.f_frsize) < roomForAConversion)
        throw FileError(FileError::writeOutOfSpace, folder);
}

std::optional<QByteArray> convert(
    const QString& office, const QByteArray& data, const QString& extension, std::chrono::seconds timeout)
{
    // One conversion at a time: the instance converts one document after the other anyway.
    static QMutex oneAtATime;
    const QMutexLocker lock(&oneAtATime);
    // The document gets a fixed name of our own, so nothing of the user's file name reaches the
    // command line.
    const QString name = QStringLiteral("input.") + extension;
    LibreOfficeInstance& instance = LibreOfficeInstance::shared();
    // Starting LibreOffice is no part of a conversion's time: a busy machine takes long over it. The
    // instance is found early in its start, so the first conversion is also given the start's time.
    const LibreOfficeInstance::Start start = instance.ensureRunning(office, std::max(timeout, startTimeout));
    if (start != LibreOfficeInstance::Start::failed) {
        const Outcome outcome = convertThroughInstance(instance, office, data, name,
            start == LibreOfficeInstance::Start::started ? timeout + startTimeout : timeout);
        if (outcome.docx)
            return outcome.docx;
        // A document that hangs the instance ends it; the next conversion starts a fresh one.
        if (outcome.timedOut) {
            instance.stop();
            return std::nullopt;
        }
        // A document the instance could not convert is not tried again.
        if (instance.isRunning())
            return std::nullopt;
    }
    return convertAlone(office, data, name, timeout + startTimeout);
}

} // namespace

std::optional<QByteArray> LibreOfficeConverter::convertToDocx(
    const QByteArray& data, const QString& extension, std::chrono::seconds timeout)
{
    const QString office = program();
    if (office.isEmpty())
        return std::nullopt;
    std::optional<QByteArray> converted = convert(office, data, extension, timeout);
    if (!converted)
        throwIfOutOfRoom();
    return converted;
}

bool LibreOfficeConverter::isWarmInstanceRunning()
{
    return LibreOfficeInstance::shared().isRunning();
}

qint64 LibreOfficeConverter::warmInstanceProcessID()
{
    return LibreOfficeInstance::shared().processID();
}

QString LibreOfficeConverter::warmInstanceOutput()
{
    return LibreOfficeInstance::shared().output();
}

void LibreOfficeConverter::removeLeftoverFolders()
{
    FolderLock::removeUnheld(LibreOfficeInstance::folderPrefix);
    FolderLock::removeUnheld(conversionFolderPrefix);
}

void LibreOfficeConverter::stopWarmInstance()
{
    LibreOfficeInstance::shared().stop();
}

} // namespace lectoria
