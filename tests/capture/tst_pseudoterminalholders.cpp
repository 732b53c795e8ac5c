// Which processes run terminals, read from a process table laid out as /proc lays it out.
#include "capture/PseudoTerminalHolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;

namespace {

// One process of the table: its id, its parent, its command name (as /proc/<pid>/stat writes it,
// between parentheses) and where its open files lead; no files at all means they are closed to us.
struct Process {
    qint64 pid;
    qint64 parent;
    QString name;
    // The position in the list becomes the descriptor number, so the first entry is linked as
    // fd/0.
    QStringList files;
};

// Writes one folder per process under root, with a stat file and, where files are given, an fd
// folder of links. The root should start out empty, since a link whose name is taken fails and the
// function returns false.
bool writeTable(const QString& root, const QList<Process>& processes)
{
    for (const Process& process : processes) {
        const QString folder = root + QLatin1Char('/') + QString::number(process.pid);
        if (!QDir().mkpath(folder))
            return false;
        QFile stat(folder + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::WriteOnly))
            return false;
        // Process 101 named "ide helper" with parent 100 gives "101 (ide helper) S 100 101 101 0
        // ...". The name goes in unescaped, so it may itself hold parentheses and spaces.
        stat.write(QStringLiteral("%1 (%2) S %3 %1 %1 0 -1 4194560 1 0 0 0\n")
                       .arg(process.pid)
                       .arg(process.name)
                       .arg(process.parent)
                       .toUtf8());
        // Without an fd folder the process still exists and has a parent, but its open files
        // cannot be listed.
        if (process.files.isEmpty())
            continue;
        if (!QDir().mkpath(folder + QStringLiteral("/fd")))
            return false;
        // The links may dangle: "socket:[4711]" names no real path, and only the text a link leads
        // to matters.
        for (int i = 0; i < process.files.size(); ++i)
            if (!QFile::link(process.files[i], folder + QStringLiteral("/fd/") + QString::number(i)))
                return false;
    }
    return true;
}

// None of these is the master side of a terminal, so a process with just these files holds none.
const QStringList plainFiles { QStringLiteral("/dev/null"), QStringLiteral("socket:[4711]"),
    QStringLiteral("/home/user/notes.txt") };

} // namespace

class PseudoTerminalHoldersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The answer has three states: true, false, and an empty optional where it cannot be known.
    void holders_data()
    {
        QTest::addColumn<QList<Process>>("table");
        QTest::addColumn<std::optional<bool>>("holds");
        // Process 100 is the one asked about, started by 1.
        const Process init { 1, 0, QStringLiteral("systemd"), plainFiles };
        QTest::newRow("terminal emulator")
            << QList<Process> { init, { 100, 1, QStringLiteral("xterm"), plainFiles + QStringList { "/dev/ptmx" } } }
            << std::optional<bool>(true);
        QTest::newRow("its own devpts instance")
            << QList<Process> { init, { 100, 1, QStringLiteral("term"), { QStringLiteral("/dev/pts/ptmx") } } }
            << std::optional<bool>(true);
        QTest::newRow("editor") << QList<Process> { init, { 100, 1, QStringLiteral("editor"), plainFiles } }
                                << std::optional<bool>(false);
        // Neither the slave side nor a parent that holds a master counts: the search goes from 100
        // down to its children, not up to 90.
        QTest::newRow("started from a terminal, holding its slave side")
            << QList<Process> { init, { 90, 1, QStringLiteral("xterm"), { QStringLiteral("/dev/ptmx") } },
                   { 100, 90, QStringLiteral("editor"), { QStringLiteral("/dev/pts/3") } } }
            << std::optional<bool>(false);
        // The master is two steps down, 102 under 101 under 100, so looking at direct children
        // alone would miss it.
        QTest::newRow("terminal in a helper's helper") << QList<Process> { init,
            { 100, 1, QStringLiteral("ide"), plainFiles }, { 101, 100, QStringLiteral("ide helper"), plainFiles },
            { 102, 101, QStringLiteral("pty host"), { QStringLiteral("/dev/ptmx") } } }
                                                       << std::optional<bool>(true);
        // The stat line reads "101 (x) S 1 (y) S 100 ...". Ending the name at the first closing
        // parenthesis would give parent 1 and lose the terminal below 100; the last one gives the
        // right parent.
        QTest::newRow("a name that looks like more fields")
            << QList<Process> { init, { 100, 1, QStringLiteral("ide"), plainFiles },
                   { 101, 100, QStringLiteral("x) S 1 (y"), { QStringLiteral("/dev/ptmx") } } }
            << std::optional<bool>(true);
        QTest::newRow("a terminal elsewhere")
            << QList<Process> { init, { 100, 1, QStringLiteral("editor"), plainFiles },
                   { 200, 1, QStringLiteral("xterm"), { QStringLiteral("/dev/ptmx") } } }
            << std::optional<bool>(false);
        // A descendant whose files are closed does not make the answer unknown, unlike the next
        // row, where the process asked about is itself closed.
        QTest::newRow("a sandboxed helper") << QList<Process> { init, { 100, 1, QStringLiteral("browser"), plainFiles },
            { 101, 100, QStringLiteral("renderer"), {} } }
                                            << std::optional<bool>(false);
        QTest::newRow("files closed to us")
            << QList<Process> { init, { 100, 1, QStringLiteral("other user's"), {} } } << std::optional<bool>();
        QTest::newRow("gone") << QList<Process> { init } << std::optional<bool>();
    }

    void holders()
    {
        QFETCH(QList<Process>, table);
        QFETCH(std::optional<bool>, holds);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(writeTable(root.path(), table));

        // Comparing whole optionals keeps false apart from unknown.
        QCOMPARE(PseudoTerminalHolders::holdsMaster(100, root.path()), holds);
    }

    // A table larger than a search looks at: the terminal may be one of the processes left out.
    void pastTheLimitItIsUnknown_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<std::optional<bool>>("holds");
        QTest::newRow("an editor") << QStringLiteral("editor") << std::optional<bool>();
        // The files of the process asked about settle this one, whatever was left out.
        QTest::newRow("a terminal itself") << QStringLiteral("xterm") << std::optional<bool>(true);
    }

    void pastTheLimitItIsUnknown()
    {
        QFETCH(QString, asked);
        QFETCH(std::optional<bool>, holds);
        const bool terminal = asked == QLatin1String("xterm");
        QList<Process> table { { 1, 0, QStringLiteral("systemd"), plainFiles },
            { 100, 1, asked, terminal ? QStringList { QStringLiteral("/dev/ptmx") } : plainFiles } };
        // Ten unrelated processes bring the table to twelve, over the limit of 8 used below and
        // under 64. Being children of 1, they cannot change what is true of 100.
        for (qint64 pid = 200; pid < 210; ++pid)
            table.append({ pid, 1, QStringLiteral("worker"), {} });
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(writeTable(root.path(), table));

        QCOMPARE(PseudoTerminalHolders::holdsMaster(100, root.path(), 8), holds);
        // Within the limit the same table is known.
        QCOMPARE(PseudoTerminalHolders::holdsMaster(100, root.path(), 64), std::optional<bool>(terminal));
    }

    void thisProcessRunsNoTerminal()
    {
        // No root is passed, so the default one is used. Unknown would fail here as well as true.
        QCOMPARE(PseudoTerminalHolders::holdsMaster(QCoreApplication::applicationPid()), std::optional<bool>(false));
    }
};

// Needs only a core application, so it runs without a display.
QTEST_GUILESS_MAIN(PseudoTerminalHoldersTest)
#include "tst_pseudoterminalholders.moc"
