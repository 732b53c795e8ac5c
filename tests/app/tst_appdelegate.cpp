/*
 * Checks how the application delegate turns events of the desktop into calls of its static hooks.
 * An opened sign-in link is parsed strictly and the first valid one is handed over; launch runs
 * its steps before its hook; the termination hook runs once, the reopen hook each time. The last
 * test covers requestMainWindow, which uses the window manager's open action when one is installed
 * and otherwise marks the window as wanted. The hooks are static and therefore shared by the
 * tests, so they are cleared after each one.
 */
#include "app/AppDelegate.h"

#include "FakeWorkspaceMonitor.h"
#include "app/WindowManager.h"

#include <QTest>

using namespace lectoria;

using Callback = std::optional<AppDelegate::SignInCallback>;

// An empty Callback stands for a refused URL. The registration lets it travel as a test column.
Q_DECLARE_METATYPE(Callback)

class AppDelegateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and data row, failed ones included. The hooks
    // capture local variables by reference, so one left installed would write into a stack frame
    // that is gone.
    void cleanup() { AppDelegate::clearHooks(); }

    void signInCallback_data();
    void signInCallback();
    void firstValidURLIsHandedOver_data();
    void firstValidURLIsHandedOver();
    void launchRunsItsStepsThenTheHook();
    void terminationHookRunsOnce();
    void reopenRunsItsHookAndAnswersNo();
    void requestMainWindowWithAndWithoutTheOpenAction();
};

namespace {

// A state of std::nullopt means the URL gave no state value, which the tests keep apart from an
// empty one.
Callback callback(const QString& code, std::optional<QString> state)
{
    return AppDelegate::SignInCallback { code, std::move(state) };
}

} // namespace

void AppDelegateTest::signInCallback_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<Callback>("expected");

    const QString none;
    QTest::newRow("code and state") << "lectoria://auth/desktop?code=abc&state=xyz" << callback("abc", "xyz");
    QTest::newRow("state first") << "lectoria://auth/desktop?state=xyz&code=abc" << callback("abc", "xyz");
    QTest::newRow("no state item") << "lectoria://auth/desktop?code=abc" << callback("abc", std::nullopt);
    // A name without an equals sign has no value, so the state is absent; with the sign and
    // nothing behind it, as in the next row, the state is present and empty.
    QTest::newRow("state without =") << "lectoria://auth/desktop?code=abc&state" << callback("abc", std::nullopt);
    QTest::newRow("empty state") << "lectoria://auth/desktop?code=abc&state=" << callback("abc", QString(""));
    QTest::newRow("first state wins") << "lectoria://auth/desktop?code=a&state=1&state=2" << callback("a", "1");
    QTest::newRow("first code wins") << "lectoria://auth/desktop?code=a&code=b" << callback("a", std::nullopt);
    // Values are decoded as UTF-8: %2B becomes +, %3D becomes =, and the two bytes %C3%A9 become
    // one é.
    QTest::newRow("percent-encoded values")
        << "lectoria://auth/desktop?code=a%2Bb%3D&state=x%20y%C3%A9" << callback("a+b=", QString::fromUtf8("x yé"));
    // A literal + stays as it is, unlike in form encoding, where it would mean a space.
    QTest::newRow("plus is no space") << "lectoria://auth/desktop?code=a+b&state=c+d" << callback("a+b", "c+d");
    // Item names are decoded before they are compared: %63 is c.
    QTest::newRow("percent-encoded name") << "lectoria://auth/desktop?%63ode=abc" << callback("abc", std::nullopt);
    QTest::newRow("fragment ignored") << "lectoria://auth/desktop?code=abc#state=x" << callback("abc", std::nullopt);
    // User and port are not looked at; the host alone has to match.
    QTest::newRow("port and user") << "lectoria://me@auth:80/desktop?code=abc" << callback("abc", std::nullopt);

    // From here on the URL is refused. Scheme, host and path are compared as written, capitals
    // included, although schemes and hosts ignore case in general.
    QTest::newRow("scheme in capitals") << "Lectoria://auth/desktop?code=abc" << Callback();
    QTest::newRow("other scheme") << "https://auth/desktop?code=abc" << Callback();
    QTest::newRow("host in capitals") << "lectoria://AUTH/desktop?code=abc" << Callback();
    QTest::newRow("other host") << "lectoria://login/desktop?code=abc" << Callback();
    // With a single slash there is no host, and auth becomes part of the path.
    QTest::newRow("no host") << "lectoria:/auth/desktop?code=abc" << Callback();
    QTest::newRow("empty host") << "lectoria:///desktop?code=abc" << Callback();
    QTest::newRow("trailing slash") << "lectoria://auth/desktop/?code=abc" << Callback();
    QTest::newRow("longer path") << "lectoria://auth/desktop/x?code=abc" << Callback();
    QTest::newRow("path in capitals") << "lectoria://auth/Desktop?code=abc" << Callback();
    // The path is compared in its encoded form: %64 is d, yet this is refused, unlike the encoded
    // item name above.
    QTest::newRow("encoded path") << "lectoria://auth/%64esktop?code=abc" << Callback();
    QTest::newRow("no query") << "lectoria://auth/desktop" << Callback();
    QTest::newRow("empty query") << "lectoria://auth/desktop?" << Callback();
    QTest::newRow("no code") << "lectoria://auth/desktop?state=xyz" << Callback();
    QTest::newRow("empty code") << "lectoria://auth/desktop?code=&state=xyz" << Callback();
    QTest::newRow("code without =") << "lectoria://auth/desktop?code&state=xyz" << Callback();
    // The first code decides even when it is empty; the later abc is no fallback.
    QTest::newRow("first code empty") << "lectoria://auth/desktop?code=&code=abc" << Callback();
    // The text must be a well-formed URL as it stands: a raw space or a broken escape is refused,
    // not repaired.
    QTest::newRow("space in the text") << "lectoria://auth/desktop?code=a b" << Callback();
    QTest::newRow("bad percent escape") << "lectoria://auth/desktop?code=a%zz" << Callback();
    // The escape itself is well formed, but the byte FF never occurs in UTF-8.
    QTest::newRow("escape that is not UTF-8") << "lectoria://auth/desktop?code=%FF" << Callback();
    QTest::newRow("bad port") << "lectoria://auth:x/desktop?code=abc" << Callback();
    QTest::newRow("empty") << none << Callback();
}

void AppDelegateTest::signInCallback()
{
    QFETCH(QString, url);
    QFETCH(Callback, expected);
    const Callback parsed = AppDelegate::signInCallback(url);
    // Compared first, so that the dereferences below are reached only when both sides hold a
    // value.
    QCOMPARE(parsed.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(parsed->code, expected->code);
        QCOMPARE(parsed->state.has_value(), expected->state.has_value());
        QCOMPARE(parsed->state.value_or(QStringLiteral("<none>")), expected->state.value_or(QStringLiteral("<none>")));
        // A null and an empty QString compare equal, so a separate check is needed to see that a
        // present state is not null.
        if (expected->state)
            QCOMPARE(parsed->state->isNull(), false);
    }
}

void AppDelegateTest::firstValidURLIsHandedOver_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("handedOver");

    // The trailing slash rules out the first URL, so the second is handed over; the third is valid
    // too but comes too late.
    QTest::newRow("second is the first valid") << QStringList { "lectoria://auth/desktop/?code=skip",
        "lectoria://auth/desktop?code=two&state=s2", "lectoria://auth/desktop?code=three&state=s3" }
                                               << QStringList { "two", "s2" };
    QTest::newRow("two valid, the first only")
        << QStringList { "lectoria://auth/desktop?code=one", "lectoria://auth/desktop?code=two&state=s2" }
        << QStringList { "one", "<none>" };
    QTest::newRow("none valid") << QStringList { "lectoria://auth/desktop?code=", "https://example.org/" }
                                << QStringList {};
    QTest::newRow("no URLs") << QStringList {} << QStringList {};
}

void AppDelegateTest::firstValidURLIsHandedOver()
{
    QFETCH(QStringList, urls);
    QFETCH(QStringList, handedOver);
    QList<QStringList> calls;
    AppDelegate::onAuthCallback = [&calls](QString code, std::optional<QString> state) {
        calls.append({ code, state.value_or(QStringLiteral("<none>")) });
    };
    AppDelegate::handleOpenedURLs(urls);
    if (handedOver.isEmpty()) {
        QVERIFY(calls.isEmpty());
    } else {
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first(), handedOver);
    }

    // Without an installed hook nothing happens.
    AppDelegate::onAuthCallback = nullptr;
    // There is nothing to compare here: the test passes if the call returns with no hook to run.
    AppDelegate::handleOpenedURLs(urls);
}

void AppDelegateTest::launchRunsItsStepsThenTheHook()
{
    QStringList order;
    AppDelegate::onDidFinishLaunching = [&order] { order.append(QStringLiteral("hook")); };
    AppDelegate delegate;
    AppDelegate::LaunchSteps steps;
    steps.applyAppearance = [&order] { order.append(QStringLiteral("appearance")); };
    steps.subscribeDiagnostics = [&order] { order.append(QStringLiteral("diagnostics")); };
    delegate.applicationDidFinishLaunching(steps);
    QCOMPARE(order, (QStringList { "appearance", "diagnostics", "hook" }));

    AppDelegate::onDidFinishLaunching = nullptr;
    // With default steps and no hook nothing is appended, so the list keeps its three entries.
    delegate.applicationDidFinishLaunching({});
    QCOMPARE(order.size(), 3);
}

void AppDelegateTest::terminationHookRunsOnce()
{
    int runs = 0;
    AppDelegate::onWillTerminate = [&runs] { ++runs; };
    AppDelegate delegate;
    QVERIFY(!delegate.hasTerminated());
    delegate.applicationWillTerminate();
    // The second call finds the delegate already terminated and must not run the hook again.
    delegate.applicationWillTerminate();
    QCOMPARE(runs, 1);
    QVERIFY(delegate.hasTerminated());
    QVERIFY(!AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

void AppDelegateTest::reopenRunsItsHookAndAnswersNo()
{
    AppDelegate delegate;
    // The answer is no with or without a hook.
    QVERIFY(!delegate.applicationShouldHandleReopen());
    int runs = 0;
    AppDelegate::onReopen = [&runs] { ++runs; };
    QVERIFY(!delegate.applicationShouldHandleReopen());
    QVERIFY(!delegate.applicationShouldHandleReopen());
    // Unlike termination, reopening can happen again and again, so each call runs the hook.
    QCOMPARE(runs, 2);
}

void AppDelegateTest::requestMainWindowWithAndWithoutTheOpenAction()
{
    test::FakeWorkspaceMonitor workspace;
    WindowManager manager(workspace, [] { return DesktopAppSettings(); });
    manager.setMorphAnimated(false);

    // No open action is installed yet, so the request is kept as a wish for the window.
    requestMainWindow(manager);
    QVERIFY(manager.isMainWindowWanted());

    int opened = 0;
    // Lowered by hand, so that the last check shows whether the second request raised it again
    // instead of using the action.
    manager.setMainWindowWanted(false);
    manager.setOpenMainWindowAction([&opened] { ++opened; });
    requestMainWindow(manager);
    QCOMPARE(opened, 1);
    QVERIFY(!manager.isMainWindowWanted());
}

QTEST_MAIN(AppDelegateTest)
#include "tst_appdelegate.moc"
