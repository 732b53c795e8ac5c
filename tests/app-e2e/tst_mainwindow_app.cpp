#include "LectoriaSession.h"
#include "ReadingWatch.h"
#include "UserInput.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString title = QStringLiteral("Harbour Report");

// A one-page PDF with a few paragraphs of text.
bool writePDF(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
    const QString paragraph = QStringLiteral(
        "The harbour was quiet that morning. Fishing boats rocked against the pier while the gulls argued "
        "over the nets, and the first ferry of the day slid out past the lighthouse.");
    const QRect page = painter.viewport();
    QRect box(page.width() / 10, page.height() / 10, page.width() * 8 / 10, page.height() / 8);
    for (int i = 0; i < 3; ++i) {
        painter.drawText(box, Qt::TextWordWrap, paragraph);
        box.translate(0, page.height() / 7);
    }
    return painter.end();
}

} // namespace

// The main window of the program as a user meets it: the sign-in card until signed in, a PDF
// dropped from another program, Space to listen with the spoken word moving through the reader,
// and the place kept when the session ends the program while it reads.
class MainWindowAppTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void dropListenAndKeepThePlace();
};

void MainWindowAppTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void MainWindowAppTest::dropListenAndKeepThePlace()
{
    QTemporaryDir documents;
    QVERIFY(documents.isValid());
    const QString pdf = documents.filePath(title + QStringLiteral(".pdf"));
    QVERIFY(writePDF(pdf));

    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    AppUnderTest& app = session.app();
    // Nobody signed in: the card over the section says so, and goes once signed in.
    QVERIFY(app.waitFor(byName(QStringLiteral("Sign in to start listening"))));
    QVERIFY(session.signInFromSignInWindow(QStringLiteral("ada@example.org")));
    QVERIFY(app.waitForNo(byName(QStringLiteral("Sign in to start listening"))));

    // The PDF dragged from another program onto the reading area opens as a reading.
    const auto target = app.centreOf(byName(QStringLiteral("Reading area")));
    QVERIFY(target);
    {
        FileDrag drag({ pdf });
        QVERIFY(drag.dropAt(*target));
        QVERIFY(app.waitFor(byName(title, QStringLiteral("label"))));
    }
    QVERIFY(app.waitFor(byName(title, QStringLiteral("list item"))));
    QVERIFY(app.waitFor(byName(QStringLiteral("Play"), QStringLiteral("push button"))));

    // Shown as text from the details panel, then Space plays: the spoken word moves on word by word.
    QVERIFY(app.activate(byName(QStringLiteral("Text"), QStringLiteral("check box")), QStringLiteral("Toggle")));
    SpokenWordWatch spoken(app);
    QVERIFY(spoken.locate());
    QVERIFY(app.activateWindow());
    QVERIFY(waitUntil([&] { return userinput::hasFocus(app.pid()); }));
    QVERIFY(userinput::pressKeys(QStringLiteral("space")));
    QVERIFY(app.waitFor(byName(QStringLiteral("Pause"), QStringLiteral("push button"))));
    QVERIFY(spoken.waitForWords(4));
    QVERIFY(waitUntil([&] { return playedSeconds(app).value_or(0) >= 2; }));

    // Ended by the session while it reads: the place is kept, inside the reading.
    QVERIFY(app.terminate());
    const QJsonArray readings = storedReadings(session.home());
    QCOMPARE(readings.size(), 1);
    const QJsonObject reading = readings.at(0).toObject();
    QCOMPARE(reading.value(QStringLiteral("title")).toString(), title);
    const qint64 offset = reading.value(QStringLiteral("resumeOffset")).toInteger();
    const qint64 length
        = reading.value(QStringLiteral("measurements")).toObject().value(QStringLiteral("length")).toInteger();
    QVERIFY2(offset > 0 && offset < length, qPrintable(QStringLiteral("%1 of %2").arg(offset).arg(length)));
}

QTEST_MAIN(MainWindowAppTest)
#include "tst_mainwindow_app.moc"
