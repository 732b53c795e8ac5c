/*
 * Checks the progress bar that PlayerCardChrome lays along one edge of its card. The first test
 * drives the shared playback model to ready at a given resume offset and reads the bar's
 * accessible value and fraction, then clears the model and expects zero again. The second compares
 * the bar's geometry with the card's and then samples pixels of an offscreen rendering, first at
 * fraction 0 and then at the end of the text, so the order of those steps matters.
 */
#include "PlayerTestRig.h"
#include "player/PlayerCardChrome.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ProgressTrack.h"

#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

using State = PlaybackModel::State;
using Edge = PlayerCardChrome::ProgressEdge;

// Lets the edge travel through the QVariant that test data columns are stored in.
Q_DECLARE_METATYPE(lectoria::PlayerCardChrome::ProgressEdge)

namespace {

QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. DrawChildren without
    // DrawWindowBackground then leaves whatever the widget does not paint at alpha 0.
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class PlayerCardChromeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trackShowsHowFarTheReadingHasGot_data();
    void trackShowsHowFarTheReadingHasGot();
    void trackLiesAlongItsEdge_data();
    void trackLiesAlongItsEdge();
};

void PlayerCardChromeTest::trackShowsHowFarTheReadingHasGot_data()
{
    QTest::addColumn<qint64>("resumeOffset");
    QTest::addColumn<QString>("value");
    QTest::newRow("start") << qint64(0) << "0 percent";
    QTest::newRow("a quarter") << qint64(250) << "25 percent";
    // The percentage is cut, not rounded: 999 of 1000 is 99.9 and must read 99, so 100 appears
    // only at the very end.
    QTest::newRow("almost done") << qint64(999) << "99 percent";
    QTest::newRow("end") << qint64(1000) << "100 percent";
}

void PlayerCardChromeTest::trackShowsHowFarTheReadingHasGot()
{
    QFETCH(qint64, resumeOffset);
    QFETCH(QString, value);
    PlayerTestRig rig;
    PlayerCardChrome chrome(rig.model, ColorScheme::light, Edge::top, true, 20);
    chrome.resize(600, 76 + GlassCard::shadowMargins().top() + GlassCard::shadowMargins().bottom());
    ProgressTrack* track = chrome.progressTrack();
    QCOMPARE(track->accessibleName(), QStringLiteral("Progress"));
    QCOMPARE(track->accessibleValue(), QStringLiteral("0 percent"));

    // A text of exactly 1000 UTF-16 units.
    const QString text = QString(QStringLiteral("word ")).repeated(200);
    QVERIFY(rig.driveTo(State::ready, rig.makeItem(TextCaptureRequest::Source::selectedText, resumeOffset, text)));
    QCOMPARE(rig.model.documentLength(), 1000);
    QCOMPARE(track->accessibleValue(), value);
    // The fraction keeps what the spoken value drops: offset 999 gives 0.999 here beside "99
    // percent".
    QCOMPARE(track->fraction(), resumeOffset / 1000.0);

    rig.model.clear();
    QCOMPARE(track->accessibleValue(), QStringLiteral("0 percent"));
}

void PlayerCardChromeTest::trackLiesAlongItsEdge_data()
{
    QTest::addColumn<Edge>("edge");
    QTest::addColumn<bool>("drawsTrack");
    QTest::newRow("player card: top, track drawn") << Edge::top << true;
    QTest::newRow("mini player: bottom, fill only") << Edge::bottom << false;
}

void PlayerCardChromeTest::trackLiesAlongItsEdge()
{
    QFETCH(Edge, edge);
    QFETCH(bool, drawsTrack);
    PlayerTestRig rig;
    PlayerCardChrome chrome(rig.model, ColorScheme::light, edge, drawsTrack, 20);
    chrome.resize(600, 76 + GlassCard::shadowMargins().top() + GlassCard::shadowMargins().bottom());
    chrome.show();
    const QRect card = chrome.cardRect();
    const QRect track = chrome.progressTrack()->geometry();
    QCOMPARE(track.width(), card.width());
    QCOMPARE(track.height(), 3);
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so both edges
    // compare directly without an offset of one.
    QCOMPARE(edge == Edge::top ? track.top() : track.bottom(), edge == Edge::top ? card.top() : card.bottom());

    // At fraction 0: the track colour in the middle when drawn, else the card's paper shows.
    const QPoint middle(card.center().x(), track.center().y());
    const QColor atRest = rendered(chrome).pixelColor(middle);
    QCOMPARE(atRest.rgb(), drawsTrack ? Palette::track().rgb() : Palette::paper().rgb());
    if (!drawsTrack) {
        // Inside the card, paper painted by the track and paper showing through it look the same.
        // Rendered alone, an unfilled track must leave its middle row, y = 1 of 0 to 2, fully
        // transparent.
        QImage alone(chrome.progressTrack()->size(), QImage::Format_ARGB32_Premultiplied);
        alone.fill(Qt::transparent);
        chrome.progressTrack()->render(&alone, QPoint(), QRegion(), QWidget::DrawChildren);
        for (int x = 0; x < alone.width(); x += 7)
            QCOMPARE(alone.pixelColor(x, 1).alpha(), 0);
    }

    // The rounded corners cut the ends of the bar.
    const QString text = QString(QStringLiteral("word ")).repeated(200);
    // Resuming at 1000 of 1000 units fills the whole bar, so the pixel sampled at rest must now be
    // accent.
    QVERIFY(rig.driveTo(State::ready, rig.makeItem(TextCaptureRequest::Source::selectedText, 1000, text)));
    const QImage full = rendered(chrome);
    QCOMPARE(full.pixelColor(middle).rgb(), Palette::accent().rgb());
    // One pixel in from both card edges still lies within the 3 pixel bar, so only the rounding
    // can keep accent away from it.
    const QPoint corner(card.left() + 1, edge == Edge::top ? card.top() + 1 : card.bottom() - 1);
    QVERIFY(full.pixelColor(corner).rgb() != Palette::accent().rgb());
}

QTEST_MAIN(PlayerCardChromeTest)
#include "tst_playercardchrome.moc"
