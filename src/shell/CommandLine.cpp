/*
 * Turns the arguments into the one action a start should take, and builds the texts for the help
 * and the version.
 */
#include "shell/CommandLine.h"

#include "app/Diagnostics.h"
#include "capture/ReadSelectionClient.h"

#include "BuildConfig.h"

namespace lectoria {

CommandLine::Action CommandLine::action(const QStringList& arguments)
{
    // The place on the command line decides, not a ranking of the options: “-v --help” gives the
    // version. Anything else, such as a link, is passed over, and when nothing matches the
    // application runs.
    for (const QString& argument : arguments) {
        if (argument == u"--help" || argument == u"-h" || argument == u"--help-all")
            return Action::help;
        if (argument == u"--version" || argument == u"-v")
            return Action::version;
        if (argument == ReadSelectionClient::commandLineOption)
            return Action::readSelection;
    }
    return Action::run;
}

QString CommandLine::helpText()
{
    return QStringLiteral(
        "Usage: lectoria [OPTION] [lectoria://LINK...]\n"
        "Reads text aloud: documents, the clipboard and the text selected in other applications.\n"
        "A second start hands its links to the Lectoria that runs already and brings its window forward.\n"
        "\n"
        "Options:\n"
        "  --read-selection  read the text selected last (or given on the standard input) with the\n"
        "                    Lectoria that runs\n"
        "  -h, --help        show this help and end\n"
        "  -v, --version     show the version and end\n");
}

QString CommandLine::versionText()
{
    // The version set at build time stands in when appVersionString has no value.
    return QStringLiteral("Lectoria ") + appVersionString().value_or(QString::fromUtf8(BuildConfig::version)) + u'\n';
}

} // namespace lectoria
