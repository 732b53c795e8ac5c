#include "ui/kit/GlassCard.h"
#include "ui/kit/Palette.h"

#include <QVBoxLayout>
#include <QTest>

using namespace lectoria;

Q_DECLARE_METATYPE(lectoria::ColorScheme)

class GlassCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shadowFallsBelowTheCard_data();
    void shadowFallsBelowTheCard();
    void contentSitsOnTheCard();
};

void GlassCardTest::shadowFallsBelowTheCard_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<int>("peakAlpha");
    QTest::newRow("light") << ColorScheme::light << qRound(0.12 * 255);
    QTest::newRow("dark") << ColorScheme::dark << qRound(0.24 * 255);
}

void GlassCardTest::shadowFallsBelowTheCard()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(int, peakAlpha);
    const QSizeF card(300, 76);
    const QImage shadow = GlassCard::shadowImage(card, 20, scheme, 1.0);
    // Made once per size, radius, scheme and ratio.
    QCOMPARE(GlassCard::shadowImage(card, 20, scheme, 1.0).cacheKey(), shadow.cacheKey());
    QVERIFY(GlassCard::shadowImage(card, 20, scheme, 2.0).cacheKey() != shadow.cacheKey());

    const QMargins margins = GlassCard::shadowMargins();
    QCOMPARE(shadow.size(), QSize(300 + margins.left() + margins.right(), 76 + margins.top() + margins.bottom()));
    const int centreX = shadow.width() / 2;
    const int cardTop = margins.top();
    const int cardBottom = margins.top() + 76;
    // Under the card's middle it is as dark as the shadow gets; it fades out beyond the card.
    const int under = shadow.pixelColor(centreX, cardTop + 38).alpha();
    QVERIFY2(qAbs(under - peakAlpha) <= 2, qPrintable(QString::number(under)));
    QCOMPARE(shadow.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(shadow.pixelColor(centreX, shadow.height() - 1).alpha(), 0);
    // Cast 4 points down: darker just below the card than just above it.
    const int below = shadow.pixelColor(centreX, cardBottom + 6).alpha();
    const int above = shadow.pixelColor(centreX, cardTop - 6).alpha();
    QVERIFY2(below > above && above > 0, qPrintable(QStringLiteral("%1 %2").arg(below).arg(above)));
}

void GlassCardTest::contentSitsOnTheCard()
{
    GlassCard card(20, ColorScheme::light);
    auto* layout = new QVBoxLayout(&card);
    auto* content = new QWidget;
    content->setFixedHeight(76);
    layout->addWidget(content);
    layout->setContentsMargins(0, 0, 0, 0); // the card's own margins keep the shadow clear
    card.resize(400, 76 + GlassCard::shadowMargins().top() + GlassCard::shadowMargins().bottom());
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    QCOMPARE(content->geometry(), card.cardRect());

    QImage image(card.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    card.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(image.pixelColor(card.cardRect().center()).rgb(), Palette::paper().rgb());
    // The border in the hairline colour along the card's left edge.
    QCOMPARE(image.pixelColor(card.cardRect().left(), card.cardRect().center().y()).rgb(), Palette::hairline().rgb());
}

QTEST_MAIN(GlassCardTest)
#include "tst_glasscard.moc"
