/*
 * Checks the text playbackSpeedLabel makes of a speed under the default locale: at most two
 * decimals, no trailing zeros, the locale's decimal separator.
 */
#include "app/PlaybackSpeedLabel.h"

#include <QTest>

using namespace lectoria;

class PlaybackSpeedLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void speedLabel_data();
    void speedLabel();
};

void PlaybackSpeedLabelTest::speedLabel_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("speed");
    QTest::addColumn<QString>("label");
    QTest::newRow("en_US 1") << "en_US" << 1.0 << "1×";
    QTest::newRow("en_US 2") << "en_US" << 2.0 << "2×";
    QTest::newRow("en_US 0.5") << "en_US" << 0.5 << "0.5×";
    QTest::newRow("en_US 0.75") << "en_US" << 0.75 << "0.75×";
    QTest::newRow("en_US 1.25") << "en_US" << 1.25 << "1.25×";
    QTest::newRow("en_US three digits round") << "en_US" << 1.126 << "1.13×";
    // Rounding comes before zeros are dropped: 1.999 becomes 2.00, then 2.
    QTest::newRow("en_US rounds to whole") << "en_US" << 1.999 << "2×";
    QTest::newRow("de_DE 1.5") << "de_DE" << 1.5 << "1,5×";
    QTest::newRow("de_DE 0.75") << "de_DE" << 0.75 << "0,75×";
    QTest::newRow("de_DE 2") << "de_DE" << 2.0 << "2×";
}

void PlaybackSpeedLabelTest::speedLabel()
{
    QFETCH(QString, locale);
    QFETCH(double, speed);
    QFETCH(QString, label);
    // A default-constructed QLocale copies the current default. It is restored before QCOMPARE,
    // which returns on a mismatch and would leave this row's locale set for later rows.
    const QLocale saved;
    QLocale::setDefault(QLocale(locale));
    const QString made = playbackSpeedLabel(speed);
    QLocale::setDefault(saved);
    QCOMPARE(made, label);
}

QTEST_GUILESS_MAIN(PlaybackSpeedLabelTest)
#include "tst_playbackspeedlabel.moc"
