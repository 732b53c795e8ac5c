/*
 * Turns the command line into options for a ReferenceService, starts it and runs the Qt event loop
 * until the application quits. Every value is checked before the service is built, so a bad
 * argument ends the process before the service can touch its state file or a port. Bad values
 * caught here exit with 2, while a service that cannot be built or cannot listen gives 1.
 */
#include "FaultPlan.h"
#include "ReferenceService.h"

#include "base/AppError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <memory>

using lectoria::reference::FaultPlan;
using lectoria::reference::ReferenceService;

namespace {

// Being noreturn lets main use a parsed value right after its check, with no else branch.
// std::exit does not destroy main's locals, so call this only while no service exists.
[[noreturn]] void usageError(QCommandLineParser& parser, const QString& message)
{
    // The temporary stream is destroyed at the end of this statement, which flushes the text
    // before the exit.
    QTextStream(stderr) << message << "\n\n" << parser.helpText();
    std::exit(2);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lectoria-reference-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The local speech and account service for Lectoria. Listens on 127.0.0.1 only. Accounts and sessions are "
        "kept in lectoria-reference-service/state.json under $XDG_DATA_HOME, readable by the user only."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("Port to listen on (0 takes a free one, printed on start)."), QStringLiteral("port"),
        QStringLiteral("8765"));
    const QCommandLineOption lifetimeOption(QStringLiteral("token-lifetime"),
        QStringLiteral("Lifetime of access tokens in seconds."), QStringLiteral("seconds"), QStringLiteral("900"));
    const QCommandLineOption delayOption(QStringLiteral("synthesis-delay"),
        QStringLiteral("Extra time every synthesis takes, in milliseconds."), QStringLiteral("ms"),
        QStringLiteral("0"));
    const QCommandLineOption faultOption(QStringLiteral("fault-plan"),
        QStringLiteral("Answers for the next speech requests before any synthesis, in order, e.g. 429x2,500,401 "
                       "(429 with Retry-After, 500, or 401; xN repeats)."),
        QStringLiteral("plan"));
    const QCommandLineOption retryOption(QStringLiteral("retry-after"),
        QStringLiteral("Retry-After seconds sent with planned 429 answers."), QStringLiteral("seconds"),
        QStringLiteral("1"));
    const QCommandLineOption freshOption(QStringLiteral("fresh"),
        QStringLiteral("Start with no accounts and keep nothing on disk; the kept state is left as it is."));
    parser.addOptions({ portOption, lifetimeOption, delayOption, faultOption, retryOption, freshOption });
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // well-formed options.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    // The upper bound keeps the later cast to quint16 exact: 70000 would otherwise wrap to 4464.
    if (!ok || port > 65535)
        usageError(parser, QStringLiteral("--port must be a number from 0 to 65535."));
    const int lifetime = parser.value(lifetimeOption).toInt(&ok);
    if (!ok || lifetime < 1)
        usageError(parser, QStringLiteral("--token-lifetime must be a positive number of seconds."));
    const int delay = parser.value(delayOption).toInt(&ok);
    if (!ok || delay < 0)
        usageError(parser, QStringLiteral("--synthesis-delay must be a number of milliseconds, 0 or more."));
    const double retryAfter = parser.value(retryOption).toDouble(&ok);
    if (!ok)
        usageError(parser, QStringLiteral("--retry-after must be a number of seconds."));
    // An empty optional means a malformed plan. The help text's example, 429x2,500,401, stands for
    // four answers: 429, 429, 500, 401.
    const std::optional<FaultPlan> faults = FaultPlan::parse(parser.value(faultOption), retryAfter);
    if (!faults)
        usageError(parser, QStringLiteral("--fault-plan must list 429, 500 or 401, each optionally followed by xN."));

    ReferenceService::Options options;
    options.tokenLifetime = std::chrono::seconds(lifetime);
    options.synthesisDelay = std::chrono::milliseconds(delay);
    options.faults = *faults;
    if (!parser.isSet(freshOption)) {
        // The generic location does not include the application name, so the folder is spelled out
        // here.
        options.stateFile = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                .filePath(QStringLiteral("lectoria-reference-service/state.json"));
    }
    // Declared outside the try block so that the service outlives it, and after app so that it is
    // destroyed first.
    std::unique_ptr<ReferenceService> made;
    try {
        made = std::make_unique<ReferenceService>(options);
    } catch (const lectoria::AppError& error) {
        QTextStream(stderr) << error.localizedDescription() << "\n";
        return 1;
    }
    ReferenceService& service = *made;
    const quint16 taken = service.listen(static_cast<quint16>(port));
    // Zero can only mean failure here, since asking for port 0 yields the number of the free port
    // taken.
    if (taken == 0) {
        QTextStream(stderr) << "Could not listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // Qt::endl also flushes, so a reader of a pipe gets the address before the event loop starts.
    QTextStream(stdout) << "Listening on " << service.baseURL().toString() << Qt::endl;
    return app.exec();
}
