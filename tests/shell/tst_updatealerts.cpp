/*
 * Emits the updater's signals by hand and inspects the message box that UpdateAlerts then holds.
 * The flag sent with each result decides whether there is a box: true puts one up, false leaves
 * alert() null. Each test builds its own updater and alerts, so no box carries over from one to
 * the next.
 */
#include "shell/UpdateAlerts.h"

#include "platform/update/Updater.h"

#include <QLabel>
#include <QTest>

using namespace lectoria;

namespace {

// Both overrides are empty, so a test decides when a result arrives by emitting it.
class SilentUpdater final : public Updater {
public:
    void start() override { }
    void checkForUpdates() override { }
};

} // namespace

// What the answers to a check show: the feed's texts exactly as written, never markup or a live link.
class UpdateAlertsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void feedTextsArePlain_data();
    void feedTextsArePlain();
    void backgroundChecksShowNothing();
};

void UpdateAlertsTest::feedTextsArePlain_data()
{
    QTest::addColumn<QString>("version");
    QTest::newRow("a link") << R"(<a href="https://example.org/evil">1.3</a>)";
    QTest::newRow("bold and a picture") << R"(<b>1.3</b><img src="https://example.org/x.png">)";
    QTest::newRow("an entity") << "1.3 &amp; more";
}

void UpdateAlertsTest::feedTextsArePlain()
{
    QFETCH(QString, version);
    SilentUpdater updater;
    UpdateAlerts alerts(updater);
    const UpdateItem item { QStringLiteral("1.3.0"), version, QStringLiteral("/tmp/Updates/Lectoria-1.3.0.tar.gz") };
    Q_EMIT updater.didFindValidUpdate(item, true);
    QMessageBox* alert = alerts.alert();
    QVERIFY(alert);
    QCOMPARE(alert->informativeText(), UpdateAlerts::foundText(item));
    bool shown = false;
    for (const QLabel* label : alert->findChildren<QLabel*>()) {
        QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
        QVERIFY(!label->openExternalLinks());
        // One label must hold the version character for character. Otherwise the format checks
        // could pass on a box that leaves the version out. In the entity row the label must still
        // read &amp; and not a bare ampersand.
        shown = shown || label->text().contains(version);
    }
    QVERIFY(shown);

    // A failure's text is as plain.
    Q_EMIT updater.didFail(version, true);
    QVERIFY(alerts.alert());
    for (const QLabel* label : alerts.alert()->findChildren<QLabel*>()) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!label->openExternalLinks());
    }
}

void UpdateAlertsTest::backgroundChecksShowNothing()
{
    SilentUpdater updater;
    UpdateAlerts alerts(updater);
    Q_EMIT updater.didFindValidUpdate(UpdateItem { QStringLiteral("1.3.0"), QStringLiteral("1.3"), {} }, false);
    Q_EMIT updater.didNotFindUpdate(false);
    Q_EMIT updater.didFail(QStringLiteral("Offline."), false);
    QVERIFY(!alerts.alert());
    // The same result with true brings up a box, so the null above came from the flag and not from
    // signals that reach nobody.
    Q_EMIT updater.didNotFindUpdate(true);
    QVERIFY(alerts.alert());
}

QTEST_MAIN(UpdateAlertsTest)
#include "tst_updatealerts.moc"
