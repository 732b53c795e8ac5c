/*
 * Tests what the compiler does with temporaries in co_await expressions and with members named in
 * co_return, and searches the project's sources for the forms that go wrong. For the first part,
 * awaitInForm() sends Tracked objects through different ways of writing a call while a Counts
 * records their constructions and destructions. For the second, codeOnly() blanks comments and
 * literals, and findFaultyForms() splits the rest into statements and matches patterns against
 * them. The last cases cover detached tasks, whose outcome shows in flags, counts and logged
 * warnings.
 */
#include "base/AppError.h"
#include "base/async/Concurrent.h"
#include "base/async/Coroutines.h"
#include "base/async/SharedResult.h"
#include "base/async/Sleeper.h"

#include "TaskRunner.h"

#include <QTest>

#include <QDirIterator>
#include <QRegularExpression>

#include <atomic>

using namespace lectoria;

namespace {

// The counters are atomic because work given to runConcurrently has its copies destroyed on a pool
// thread.
struct Counts {
    std::atomic<int> made = 0;
    std::atomic<int> destroyed = 0;
    int value = 0; // what the awaited call returned
};

// Counts constructions and destructions: a destructor run twice shows as one destruction too many.
class Tracked {
public:
    explicit Tracked(Counts& counts)
        : m_counts(&counts)
    {
        ++counts.made;
    }
    // The declared copy constructor keeps the compiler from adding a move constructor, so a moved
    // Tracked is copied and counted too. Every object made in either way therefore owes exactly
    // one destruction.
    Tracked(const Tracked& other)
        : m_counts(other.m_counts)
    {
        ++m_counts->made;
    }
    Tracked& operator=(const Tracked&) = delete;
    ~Tracked() { ++m_counts->destroyed; }

    int value() const { return 1; }

private:
    Counts* m_counts;
};

// Has no constructor of its own, so braces initialise the member directly, as an aggregate.
struct Bundle {
    Tracked tracked;
};

// The work is a parameter by value, so the coroutine frame owns its own copy with a Tracked
// inside. That copy has to be balanced along with the caller's.
template <typename Work> QCoro::Task<int> callByValue(Work work)
{
    co_return work();
}

QCoro::Task<int> openBundle(Bundle bundle)
{
    co_return bundle.tracked.value();
}

struct Pair {
    Tracked tracked;
    int value;
};

QCoro::Task<int> one()
{
    co_return 1;
}

// Ways of writing the same call. In lambdaTemporary, aggregateTemporary and awaitInsideBraces an
// object is built within the co_await expression; the other forms move that construction, or the
// co_await, into a statement of its own.
enum class Form {
    lambdaTemporary,
    namedLambda,
    aggregateTemporary,
    namedAggregate,
    awaitInsideBraces,
    awaitBeforeBraces,
    lambdaTemporaryIntoNamedTask,
    runConcurrentlyNamed,
};

// Awaits one call in the given form. `counts` outlives the task: an awaited coroutine's frame, with
// its copies of the arguments, goes only after its awaiter has resumed.
QCoro::Task<void> awaitInForm(Form form, Counts* counts)
{
    // Each form copies this object into a lambda or an aggregate, and each leaves 1 in the value,
    // so the forms differ only in how the copies are destroyed.
    const Tracked tracked(*counts);
    int& value = counts->value;
    switch (form) {
    case Form::lambdaTemporary:
        // The lambda lives until the end of the full expression, and so across the co_await.
        value = co_await callByValue([tracked] { return tracked.value(); });
        break;
    case Form::namedLambda: {
        auto work = [tracked] { return tracked.value(); };
        // The call and the co_await are separate statements: what is awaited is a named task, and
        // the lambda is a named local.
        QCoro::Task<int> task = callByValue(std::move(work));
        value = co_await std::move(task);
        break;
    }
    case Form::aggregateTemporary:
        value = co_await openBundle(Bundle { tracked });
        break;
    case Form::namedAggregate: {
        Bundle bundle { tracked };
        QCoro::Task<int> task = openBundle(std::move(bundle));
        value = co_await std::move(task);
        break;
    }
    case Form::awaitInsideBraces: {
        // Braces are evaluated from left to right, so the copy of tracked already exists in a
        // half-built pair when the co_await comes.
        const Pair pair { tracked, co_await one() };
        value = pair.value;
        break;
    }
    case Form::awaitBeforeBraces: {
        const int awaited = co_await one();
        const Pair pair { tracked, awaited };
        value = pair.value;
        break;
    }
    case Form::lambdaTemporaryIntoNamedTask: {
        // The temporary is gone at this semicolon, before the next statement awaits the task.
        QCoro::Task<int> task = callByValue([tracked] { return tracked.value(); });
        value = co_await std::move(task);
        break;
    }
    case Form::runConcurrentlyNamed: {
        auto work = [tracked] { return tracked.value(); };
        // Here the work crosses to a pool thread, so copies may still be destroyed there after the
        // value has come back.
        QCoro::Task<int> task = runConcurrently(std::move(work));
        value = co_await std::move(task);
        break;
    }
    }
}

// Gives the same text back in two ways: returnMember names the member itself in co_return,
// returnCopy names a local. What is left in the member afterwards shows whether co_return moved
// from it.
class Holder {
public:
    QString text = QStringLiteral("kept");

    QCoro::Task<QString> returnMember() { co_return text; }
    QCoro::Task<QString> returnCopy()
    {
        QString copy = text;
        co_return copy;
    }
};

// Holds the Tracked in the frame across the suspension, so its destruction shows that the frame of
// a detached task was released.
QCoro::Task<void> waitThenMark(SharedResult<void> gate, bool* done, Tracked tracked)
{
    co_await gate;
    *done = tracked.value() == 1;
}

// A watch that sleeps in a loop on a token copied into its own frame, as background watches do.
class LoopingWatch {
public:
    int turns = 0;

    QCoro::Task<void> run(int wanted)
    {
        // Copied once before the loop and used again after every suspension; that reuse is what
        // the test is about.
        const CancellationToken stop = m_stop;
        for (;;) {
            try {
                co_await BootClockSleeper::shared().sleep(std::chrono::milliseconds(1), stop);
            } catch (const CancellationError&) {
                // Cancellation ends the watch quietly, without an exception for the awaiter.
                co_return;
            }
            // The count is compared for equality after the increment, so wanted has to be at least
            // 1: with 5 the loop ends after the fifth sleep.
            if (++turns == wanted)
                break;
        }
    }

private:
    CancellationToken m_stop;
};

QCoro::Task<void> mark(SharedResult<void> gate, bool* done)
{
    co_await gate;
    *done = true;
}

// Waiting on the gate first lets the test hand the task over, and even destroy its context, before
// the failure is thrown.
QCoro::Task<void> failAfter(SharedResult<void> gate, std::exception_ptr failure)
{
    co_await gate;
    std::rethrow_exception(failure);
}

// The code of a C++ source with comments, string and character literals and preprocessor lines
// blanked out; line breaks stay, so offsets keep their line numbers.
QString codeOnly(const QString& source)
{
    // Reads from the untouched source and writes blanks to a copy of the same length, so an index
    // means the same place in both.
    QString code = source;
    const qsizetype size = code.size();
    auto blank = [&code](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (code[i] != u'\n')
                code[i] = u' ';
        }
    };
    qsizetype i = 0;
    bool lineStart = true;
    while (i < size) {
        const QChar c = source[i];
        const QChar next = i + 1 < size ? source[i + 1] : QChar();
        // An end equal to i means that nothing starts here, and a negative one that the comment or
        // literal is not closed, in which case everything up to the end is blanked.
        qsizetype end = i;
        if (lineStart && c == u'#') {
            end = source.indexOf(u'\n', i);
        } else if (c == u'/' && next == u'/') {
            end = source.indexOf(u'\n', i);
        } else if (c == u'/' && next == u'*') {
            end = source.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? -1 : end + 2;
        } else if (c == u'R' && next == u'"'
            && (i == 0 || !(source[i - 1].isLetterOrNumber() || source[i - 1] == u'_'))) {
            // A raw string ends only at its own delimiter: for R"x(a"b)x" the text between the
            // quote and the parenthesis is x, so the search is for )x" and the inner quote is
            // passed over.
            const qsizetype open = source.indexOf(u'(', i);
            const QString close = u')' + source.mid(i + 2, open - i - 2) + u'"';
            end = source.indexOf(close, open);
            end = end < 0 ? -1 : end + close.size();
        } else if (c == u'"' || (c == u'\'' && !(i > 0 && source[i - 1].isLetterOrNumber()))) {
            end = i + 1;
            // A backslash skips the character after it, so an escaped quote does not end the
            // literal. An unclosed one stops at the line break.
            while (end < size && source[end] != c && source[end] != u'\n')
                end += source[end] == u'\\' ? 2 : 1;
            ++end;
        }
        if (end < 0)
            end = size;
        if (end > i) {
            blank(i, end);
            i = end;
        } else {
            // Spaces leave the flag as it is, so an indented # still counts as the start of a
            // preprocessor line.
            if (c == u'\n')
                lineStart = true;
            else if (!c.isSpace())
                lineStart = false;
            ++i;
        }
    }
    return code;
}

struct Finding {
    int line;
    QString fault;
};

// The places in one source where code breaks a rule of base/async/Coroutines.h.
QList<Finding> findFaultyForms(const QString& source)
{
    const QString code = codeOnly(source);
    QList<Finding> findings;
    auto lineOf = [&code](qsizetype offset) { return int(code.left(offset).count(u'\n')) + 1; };
    auto restOfLineBlank = [&code](qsizetype at) {
        for (qsizetype i = at + 1; i < code.size() && code[i] != u'\n'; ++i) {
            if (!code[i].isSpace())
                return false;
        }
        return true;
    };
    auto lineBlankBefore = [&code](qsizetype at) {
        for (qsizetype i = at - 1; i >= 0 && code[i] != u'\n'; --i) {
            if (!code[i].isSpace())
                return false;
        }
        return true;
    };
    // The word before `at`, or the punctuation character there.
    auto before = [&code](qsizetype at) {
        // Decides what kind of brace stands at an offset: for "if (x) {" the result is ")", for
        // "else {" it is "else", and for "Pair pair {" it is "pair", which is not a block opener.
        qsizetype i = at - 1;
        while (i >= 0 && code[i].isSpace())
            --i;
        const qsizetype end = i + 1;
        while (i >= 0 && (code[i].isLetterOrNumber() || code[i] == u'_'))
            --i;
        return end > i + 1 ? code.mid(i + 1, end - i - 1) : code.mid(i, 1);
    };
    // A brace after one of these opens a block even with code following on its line. After other
    // words it is taken for an initialiser, unless it ends its line or a lambda head stands before
    // it.
    static const QStringList blockOpeners { QStringLiteral(")"), QStringLiteral("const"), QStringLiteral("else"),
        QStringLiteral("try"), QStringLiteral("do"), QStringLiteral("override"), QStringLiteral("noexcept") };
    static const QStringList blockClosers { QStringLiteral(";"), QStringLiteral("{"), QStringLiteral("}") };
    static const QRegularExpression coAwait(QStringLiteral(R"(\bco_await\b)"));
    // The bracket must follow an opening parenthesis, a comma, an equals sign, co_await or the
    // start of the statement, so a subscript such as values[i] does not match. The end of the text
    // is accepted after it because a statement is cut off at the brace of a lambda's body.
    static const QRegularExpression lambda(
        QStringLiteral(R"((?:^|[(,=]|\bco_await)\s*\[[^\[\]]*\]\s*(?:\(|\{|mutable\b|->|\z))"));
    // What stands before a lambda's body: the body is a block of statements of its own.
    static const QRegularExpression lambdaHead(
        QStringLiteral(R"(\[[^\[\]]*\]\s*(?:\((?:[^()]|\([^()]*\))*\))?\s*(?:mutable\s*)?(?:->[^{};]+)?\z)"));

    // A statement ends at a semicolon and at the braces of a block (not at those of an initialiser).
    qsizetype start = 0;
    // The closing character is left out of the statement, and the next one starts behind it.
    // Braces of blocks thus never appear in the text, and those that do belong to initialisers.
    auto statementEnds = [&](qsizetype end) {
        const QString statement = code.mid(start, end - start);
        const QRegularExpressionMatch awaited = coAwait.match(statement);
        if (awaited.hasMatch()) {
            // Reports the line of the co_await, which may lie below the line where the statement
            // starts.
            const int line = lineOf(start + awaited.capturedStart());
            // The lambda is looked for first, so a statement gives one finding at most. For
            // "co_await run([path] { return read(path); })" the statement ends at the lambda's
            // brace as "co_await run([path]", which matches.
            if (lambda.match(statement).hasMatch())
                findings.push_back({ line, QStringLiteral("a lambda in a full-expression with co_await") });
            else if (statement.contains(u'{') || statement.contains(u'}'))
                findings.push_back({ line, QStringLiteral("a braced initialiser in a full-expression with co_await") });
        }
        start = end + 1;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u';')
            statementEnds(i);
        else if (c == u'{'
            && (restOfLineBlank(i) || blockOpeners.contains(before(i))
                || lambdaHead.match(code.mid(start, i - start)).hasMatch()))
            statementEnds(i);
        else if (c == u'}' && (restOfLineBlank(i) || lineBlankBefore(i) || blockClosers.contains(before(i))))
            statementEnds(i);
    }

    // Members are known by their m_ prefix, and the semicolon must follow the name: "co_return
    // m_tokens.has_value();" gives back a new value and does not match. These findings come after
    // the others, whatever their lines.
    static const QRegularExpression memberReturned(QStringLiteral(R"(\bco_return\s+(?:this->)?m_\w+\s*;)"));
    for (const QRegularExpressionMatch& match : memberReturned.globalMatch(code))
        findings.push_back({ lineOf(match.capturedStart()), QStringLiteral("a member named in co_return") });
    return findings;
}

} // namespace

class CoroutineFaultsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void temporariesInCoAwait_data();
    void temporariesInCoAwait();
    void memberInCoReturn();
    void frameValueSurvivesASuspensionInALoop();
    void findsFaultyForms_data();
    void findsFaultyForms();
    void sourcesKeepToTheRules();
    void detachedTaskRunsToItsEnd();
    void detachedFailure_data();
    void detachedFailure();
};

void CoroutineFaultsTest::temporariesInCoAwait_data()
{
    QTest::addColumn<Form>("form");
    QTest::addColumn<bool>("keptForm"); // a form base/async/Coroutines.h tells the code to keep to
    QTest::newRow("lambda temporary") << Form::lambdaTemporary << false;
    QTest::newRow("named lambda") << Form::namedLambda << true;
    QTest::newRow("aggregate temporary") << Form::aggregateTemporary << false;
    QTest::newRow("named aggregate") << Form::namedAggregate << true;
    QTest::newRow("co_await inside an aggregate's braces") << Form::awaitInsideBraces << false;
    QTest::newRow("co_await, then the braces") << Form::awaitBeforeBraces << true;
    // Outside the co_await expression a temporary is fine: it is only the awaited expression.
    QTest::newRow("lambda temporary into a named task") << Form::lambdaTemporaryIntoNamedTask << true;
    QTest::newRow("runConcurrently, named work") << Form::runConcurrentlyNamed << true;
}

void CoroutineFaultsTest::temporariesInCoAwait()
{
    QFETCH(Form, form);
    QFETCH(bool, keptForm);
    Counts counts;
    // The counts are read only after the run, when the forms that stay on this thread have
    // released their objects.
    test::run(awaitInForm(form, &counts));
    QCOMPARE(counts.value, 1);
    // The pool drops its copy of a job on its own thread, before it counts as done.
    QThreadPool::globalInstance()->waitForDone();
    // A form that the code keeps to must balance with any compiler. The other forms also pass when
    // they balance, with a message, so a compiler without the fault does not break the test.
    if (keptForm) {
        QCOMPARE(counts.destroyed.load(), counts.made.load());
    } else if (counts.destroyed == counts.made) {
        qInfo("This compiler destroys such temporaries once: rule 1 of base/async/Coroutines.h can go.");
    } else {
        // The fault the rule avoids, exactly as described: one destruction too many.
        QCOMPARE(counts.destroyed.load(), counts.made + 1);
    }
}

void CoroutineFaultsTest::memberInCoReturn()
{
    Holder holder;
    // The copying form goes first, while the member still holds its text; returnMember may leave
    // it empty.
    QCOMPARE(test::run(holder.returnCopy()), QStringLiteral("kept"));
    QCOMPARE(holder.text, QStringLiteral("kept"));

    const QString returned = test::run(holder.returnMember());
    QCOMPARE(returned, QStringLiteral("kept"));
    // Both outcomes pass, since the test records how the compiler behaves. The value handed back
    // has to be right either way.
    if (holder.text == u"kept")
        qInfo("This compiler copies a member named in co_return: rule 2 of base/async/Coroutines.h can go.");
    else
        QCOMPARE(holder.text, QString()); // moved from, as rule 2 says
}

// Optimised g++ 12 kept the token's pointer in a register across the loop's suspension and handed a
// stale stack address to the second sleep, which then blocked on a garbage mutex.
void CoroutineFaultsTest::frameValueSurvivesASuspensionInALoop()
{
    LoopingWatch watch;
    QCoro::Task<void> running = watch.run(5);
    // Lets the event loop run while it polls; the five sleeps of 1 ms need it in order to wake up.
    QTRY_COMPARE_WITH_TIMEOUT(watch.turns, 5, 5000);
    test::run(std::move(running));
}

void CoroutineFaultsTest::findsFaultyForms_data()
{
    QTest::addColumn<QString>("source");
    // An empty list means that the source must give no finding, which guards against false alarms.
    QTest::addColumn<QList<int>>("lines"); // where a fault is found
    QTest::newRow("lambda argument") << "int a;\nint v = co_await run([path] { return read(path); });" << QList { 2 };
    QTest::newRow("lambda with parameters")
        << "co_await runConcurrently(\n    [this](int n) {\n        return n;\n    },\n    &m_pool);" << QList { 1 };
    // A co_await in a lambda's body belongs to a statement of that body and not to the expression
    // around the lambda, so neither line is a fault.
    QTest::newRow("coroutine lambda")
        << "auto call = [&]() -> QCoro::Task<void> { user = co_await fetch(); };\n"
           "const int v = test::run([](Task t) -> QCoro::Task<int> { co_return co_await t; }(task));"
        << QList<int>();
    QTest::newRow("aggregate argument") << "co_await load(Options { path, true });" << QList { 1 };
    QTest::newRow("co_await in braces") << "const Pair pair { tracked, co_await one() };" << QList { 1 };
    QTest::newRow("braced list") << "result = co_await post({ { key, value } });" << QList { 1 };
    QTest::newRow("member returned") << "QString text() {\n    co_return m_text;\n}" << QList { 2 };
    QTest::newRow("member through this") << "co_return this->m_text ;" << QList { 1 };
    QTest::newRow("named forms")
        << "auto work = [path] { return read(path); };\nQCoro::Task<int> task = run(std::move(work));\n"
           "const int v = co_await std::move(task);\nco_return copy;"
        << QList<int>();
    // Block braces in their usual places must each end a statement. If one were missed, it would
    // stay in the text beside a co_await and be reported as an initialiser.
    QTest::newRow("co_await inside blocks")
        << "QCoro::Task<int> f() const { co_return co_await *this; }\nif (x) {\n    co_await a;\n} else {\n"
           "    co_await b;\n}\ntry {\n    v = co_await c;\n} catch (...) {\n}\nauto l = [a](int b) {\n"
           "    return co_await b;\n};"
        << QList<int>();
    QTest::newRow("expression of a member") << "co_return m_tokens.has_value();" << QList<int>();
    // Only real code counts: the braces, the bracket and the faulty forms here sit in comments and
    // literals, which are blanked before the search.
    QTest::newRow("comments and literals")
        << "// co_await run([x] {});\nco_await write(QStringLiteral(\"{ [a] ( }\"), '{');\n"
           "/* co_return m_x; */ co_await write(R\"({)\");"
        << QList<int>();
}

void CoroutineFaultsTest::findsFaultyForms()
{
    QFETCH(QString, source);
    QFETCH(QList<int>, lines);
    QList<int> found;
    for (const Finding& finding : findFaultyForms(source))
        found.push_back(finding.line);
    QCOMPARE(found, lines);
}

void CoroutineFaultsTest::sourcesKeepToTheRules()
{
    // Tries both faults on the compiler in use first, and skips the search only when neither of
    // them shows.
    Counts counts;
    test::run(awaitInForm(Form::lambdaTemporary, &counts));
    Holder holder;
    test::run(holder.returnMember());
    if (counts.destroyed == counts.made && holder.text == u"kept")
        QSKIP("This compiler has neither fault: the rules of base/async/Coroutines.h can go.");

    const QString root = qEnvironmentVariable("LECTORIA_SOURCE_DIR");
    // Without the variable the search would look in /src and the like, so an empty root fails
    // here.
    QVERIFY(!root.isEmpty());
    QStringList faults;
    int scanned = 0;
    for (const QString& folder : { QStringLiteral("src"), QStringLiteral("tests"), QStringLiteral("bench") }) {
        QDirIterator files(root + u'/' + folder, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.endsWith(u"/tst_coroutinefaults.cpp")) // its faulty forms are on purpose
                continue;
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            ++scanned;
            // The findings of all files are gathered before the check at the end, so a single run
            // lists every place to change. Paths are given relative to the root.
            for (const Finding& finding : findFaultyForms(QString::fromUtf8(file.readAll())))
                faults.push_back(
                    QStringLiteral("%1:%2: %3").arg(path.mid(root.size() + 1)).arg(finding.line).arg(finding.fault));
        }
    }
    // A wrong root would yield no files and so no faults; the minimum keeps such an empty search
    // from passing.
    QVERIFY(scanned > 100);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void CoroutineFaultsTest::detachedTaskRunsToItsEnd()
{
    Counts counts;
    bool done = false;
    {
        QObject context;
        SharedResult<void> gate;
        // The task stops at the gate inside this call, so the flag is still unset when detach
        // returns.
        detach(waitThenMark(gate, &done, Tracked(counts)), &context);
        QVERIFY(!done);
        gate.setValue();
        QTRY_VERIFY(done);
    }
    // The flag is set from within the coroutine, before its frame is released, so the counts may
    // need a little longer to balance.
    QTRY_COMPARE(counts.destroyed.load(), counts.made.load());
}

// What detach is given as the owner: a QObject that stays alive, one destroyed before the failure,
// or just a name.
enum class Owner { livingContext, goneContext, named };

void CoroutineFaultsTest::detachedFailure_data()
{
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<Owner>("owner");
    QTest::addColumn<QString>("logged"); // empty: nothing
    const auto appError = std::make_exception_ptr(AppError(QStringLiteral("Test"), 7, QStringLiteral("boom")));
    // The message names the class of the context, then the domain and code of an AppError; another
    // exception gives its own text instead.
    QTest::newRow("app error") << appError << Owner::livingContext << "A detached task of QObject failed: Test 7";
    QTest::newRow("other exception") << std::make_exception_ptr(std::runtime_error("broken")) << Owner::livingContext
                                     << "A detached task of QObject failed: broken";
    // Cancellation is an ordinary way for a task to end, so nothing is expected in the log.
    QTest::newRow("cancellation") << std::make_exception_ptr(CancellationError()) << Owner::livingContext << QString();
    QTest::newRow("context gone") << appError << Owner::goneContext << QString();
    QTest::newRow("named owner") << appError << Owner::named << "A detached task of Watcher failed: Test 7";
}

void CoroutineFaultsTest::detachedFailure()
{
    QFETCH(std::exception_ptr, failure);
    QFETCH(Owner, owner);
    QFETCH(QString, logged);
    auto context = std::make_unique<QObject>();
    SharedResult<void> gate;
    if (owner == Owner::named)
        detach(failAfter(gate, failure), "Watcher");
    else
        detach(failAfter(gate, failure), context.get());
    // The task is still waiting at the gate, so its context is already gone when the failure is
    // thrown.
    if (owner == Owner::goneContext)
        context.reset();
    // Both expectations have to be in place before the gate opens. An ignored message that never
    // arrives fails the test, so the logged cases are checked as strictly as the silent ones.
    if (logged.isEmpty())
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    else
        QTest::ignoreMessage(QtWarningMsg, logged.toUtf8().constData());
    // The failing task resumes on the event loop, before a task released after it.
    gate.setValue();
    bool settled = false;
    SharedResult<void> after;
    // Released after the gate, this marker settles only once the failing task has had its turn.
    // Without it a silent case could finish before a wrong warning had been logged.
    QCoro::Task<void> marker = mark(after, &settled);
    after.setValue();
    QTRY_VERIFY(settled);
}

QTEST_GUILESS_MAIN(CoroutineFaultsTest)
#include "tst_coroutinefaults.moc"
