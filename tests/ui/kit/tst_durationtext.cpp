/*
 * Checks the two ways of writing seconds as text: rounded to minutes as a duration, and rounded to
 * seconds as a clock. Each function is called once per row of its table; the rows stand on both
 * sides of the rounding limits and cover negative, non-finite and huge input. No GUI is needed, so
 * the program runs without one.
 */
#include "ui/kit/DurationText.h"

#include <QTest>

#include <limits>

using namespace lectoria;

class DurationTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void durationText_data();
    void durationText();
    void clockText_data();
    void clockText();
};

void DurationTextTest::durationText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("zero") << 0.0 << "< 1 min";
    QTest::newRow("29 s rounds down") << 29.0 << "< 1 min";
    QTest::newRow("29.9 s still below half a minute") << 29.9 << "< 1 min";
    // 30 / 60 is exactly 0.5 and rounds up to 1, while 29.9 / 60 is about 0.498 and rounds to 0.
    QTest::newRow("30 s rounds half up") << 30.0 << "1 min";
    QTest::newRow("42 min") << 42.0 * 60 << "42 min";
    QTest::newRow("59 min 29 s") << 3569.0 << "59 min";
    // 59.5 rounds to 60 before hours are split off, giving 1h 0m. Choosing the form from the
    // unrounded value would give 60 min.
    QTest::newRow("59.5 min becomes an hour") << 3570.0 << "1h 0m";
    QTest::newRow("two hours, no zero padding") << 7200.0 << "2h 0m";
    QTest::newRow("125 min") << 7500.0 << "2h 5m";
    QTest::newRow("negative") << -1.0 << "< 1 min";
    // -0.5 rounds to -1, so the short form has to cover everything below 1 and not just 0.
    QTest::newRow("minus half a minute rounds away from zero") << -30.0 << "< 1 min";
    QTest::newRow("large negative") << -1e12 << "< 1 min";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "< 1 min";
    // Infinity counts as no duration at all, while the finite 1e300 below is cut to the largest
    // whole number of minutes.
    QTest::newRow("infinity") << inf << "< 1 min";
    QTest::newRow("minus infinity") << -inf << "< 1 min";
    // INT64_MAX minutes: 153722867280912930 h 7 m.
    QTest::newRow("saturates") << 1e300 << "153722867280912930h 7m";
}

void DurationTextTest::durationText()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    // The namespace is needed: inside the class the plain name means the test slot.
    QCOMPARE(lectoria::durationText(seconds), expected);
}

void DurationTextTest::clockText_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0:00";
    QTest::newRow("65 s") << 65.0 << "1:05";
    QTest::newRow("halves round away from zero") << 0.5 << "0:01";
    QTest::newRow("just under a half") << 0.49 << "0:00";
    // 59.5 rounds to 60 first and then carries into the minutes; splitting first would give 0:60.
    QTest::newRow("59.5 s") << 59.5 << "1:00";
    QTest::newRow("3599.4 s") << 3599.4 << "59:59";
    // Rounded to 3600, the value reaches the hour. From there on the minutes take two digits, and
    // below it they are not padded.
    QTest::newRow("3599.5 s becomes an hour") << 3599.5 << "1:00:00";
    QTest::newRow("3725 s") << 3725.0 << "1:02:05";
    QTest::newRow("ten hours") << 36000.0 << "10:00:00";
    QTest::newRow("negative") << -5.0 << "0:00";
    // Rounding -0.4 gives a negative zero, whose sign must not show up in the text.
    QTest::newRow("small negative rounding to zero") << -0.4 << "0:00";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0:00";
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "0:00";
    QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "0:00";
    // INT64_MAX seconds.
    QTest::newRow("saturates") << 1e300 << "2562047788015215:30:07";
}

void DurationTextTest::clockText()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(lectoria::clockText(seconds), expected);
}

QTEST_GUILESS_MAIN(DurationTextTest)
#include "tst_durationtext.moc"
