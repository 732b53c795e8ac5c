/*
 * Checks how PlatformInfo recognises a test run and what its operating system text holds. The
 * table rows pass in an environment of their own, while runningTestsIsDecidedOnce works on the
 * variables of the real process.
 */
#include "platform/PlatformInfo.h"

#include <QTest>

using namespace lectoria;

class PlatformInfoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runningTests_data();
    void runningTests();
    void runningTestsIsDecidedOnce();
    void operatingSystemVersion();
};

void PlatformInfoTest::runningTests_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<bool>("expected");
    QTest::newRow("absent") << QStringList { "HOME=/home/a", "PATH=/usr/bin" } << false;
    QTest::newRow("a path") << QStringList { "XCTestConfigurationFilePath=/tmp/x.xctestconfiguration" } << true;
    QTest::newRow("empty value") << QStringList { "XCTestConfigurationFilePath=" } << true;
    QTest::newRow("other case") << QStringList { "xctestconfigurationfilepath=1" } << false;
    QTest::newRow("longer name") << QStringList { "XCTestConfigurationFilePathX=1" } << false;
}

void PlatformInfoTest::runningTests()
{
    QFETCH(QStringList, variables);
    QFETCH(bool, expected);
    QProcessEnvironment environment;
    // Splits at the first equals sign only. "XCTestConfigurationFilePath=" gives an empty value
    // that is still inserted, so the name is present, and presence is what counts.
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QCOMPARE(PlatformInfo::isRunningTests(environment), expected);
}

void PlatformInfoTest::runningTestsIsDecidedOnce()
{
    const bool first = PlatformInfo::isRunningTests();
    QCOMPARE(first, qEnvironmentVariableIsSet("XCTestConfigurationFilePath"));
    // Turns the variable's presence into the opposite of the first answer. If the call without
    // arguments read the environment again, the last comparison would fail.
    if (first)
        qunsetenv("XCTestConfigurationFilePath");
    else
        qputenv("XCTestConfigurationFilePath", "");
    QCOMPARE(PlatformInfo::isRunningTests(), first);
}

void PlatformInfoTest::operatingSystemVersion()
{
    const QString text = PlatformInfo::operatingSystemVersionString();
    QVERIFY(text.contains(QSysInfo::kernelVersion()));
    QVERIFY(!text.startsWith(u','));
}

QTEST_GUILESS_MAIN(PlatformInfoTest)
#include "tst_platforminfo.moc"
