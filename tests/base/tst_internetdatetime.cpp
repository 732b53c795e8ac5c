/*
 * Checks date-time text in both directions: strict reading into an optional QDateTime, and writing
 * as UTC to the whole second. In the reading rows an invalid QDateTime stands for text that must
 * be refused, so one column carries both outcomes.
 */
#include "base/InternetDateTime.h"

#include <QTest>

using namespace lectoria;

class InternetDateTimeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reading_data();
    void reading();
    void writing();
};

void InternetDateTimeTest::reading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: refused
    // Three rows name this one instant: 11:26:53 less 2:00 is 09:26:53, and 23:56:53 on the 13th
    // plus 9:30 is 09:26:53 on the 14th.
    const QDateTime moment(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    QTest::newRow("UTC") << "2025-03-14T09:26:53Z" << moment;
    QTest::newRow("positive offset") << "2025-03-14T11:26:53+02:00" << moment;
    QTest::newRow("negative offset across midnight") << "2025-03-13T23:56:53-09:30" << moment;
    QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC);
    QTest::newRow("no zone") << "2025-03-14T09:26:53" << QDateTime();
    QTest::newRow("date alone") << "2025-03-14" << QDateTime();
    QTest::newRow("fraction of a second") << "2025-03-14T09:26:53.250Z" << QDateTime();
    QTest::newRow("space for T") << "2025-03-14 09:26:53Z" << QDateTime();
    QTest::newRow("lower-case z") << "2025-03-14T09:26:53z" << QDateTime();
    QTest::newRow("offset without colon") << "2025-03-14T09:26:53+0200" << QDateTime();
    QTest::newRow("impossible day") << "2025-02-30T09:26:53Z" << QDateTime();
    QTest::newRow("hour 24") << "2025-03-14T24:00:00Z" << QDateTime();
    QTest::newRow("leap second") << "2016-12-31T23:59:60Z" << QDateTime();
    QTest::newRow("non-ASCII digit") << QString::fromUtf8("2025-03-14T09:26:5\u0663Z") << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
}

void InternetDateTimeTest::reading()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> read = internetDateTimeFromText(text);
    QCOMPARE(read.has_value(), expected.isValid());
    if (read) {
        QCOMPARE(*read, expected);
        // QDateTime's == compares instants, so a result kept at +02:00 would pass the comparison
        // above; only this check demands UTC.
        QCOMPARE(read->timeSpec(), Qt::UTC);
    }
}

void InternetDateTimeTest::writing()
{
    // 11:26:53.750 at two hours ahead is 09:26:53.750 UTC. The fraction is cut off, as rounding
    // would give second 54.
    const QDateTime local = QDateTime(QDate(2025, 3, 14), QTime(11, 26, 53, 750), Qt::OffsetFromUTC, 2 * 3600);
    QCOMPARE(internetDateTimeText(local), QStringLiteral("2025-03-14T09:26:53Z"));
    QCOMPARE(internetDateTimeText(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5), Qt::UTC)),
        QStringLiteral("0987-01-02T03:04:05Z"));
    // What is written is always read back.
    QCOMPARE(internetDateTimeText(QDateTime()), QStringLiteral("1970-01-01T00:00:00Z"));
    // Year 10000 needs a fifth digit. The check demands that the written text can be read, not
    // which moment it names.
    QVERIFY(internetDateTimeFromText(internetDateTimeText(QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC))));
}

QTEST_GUILESS_MAIN(InternetDateTimeTest)
#include "tst_internetdatetime.moc"
