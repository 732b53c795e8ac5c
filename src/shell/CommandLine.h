#pragma once

#include <QString>
#include <QStringList>

namespace lectoria {

// What the command line asks of the program before anything starts: the help or the version
// (written to the standard output, then the program ends, whether or not Lectoria runs already),
// the hand-over of the selected text to the running Lectoria, or the application itself.
struct CommandLine {
    enum class Action { run, help, version, readSelection };

    // `arguments` without the program's name; the first of the options below wins.
    static Action action(const QStringList& arguments);
    static QString helpText();
    static QString versionText();
};

} // namespace lectoria
