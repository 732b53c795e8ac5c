/*
 * Checks a button with a filled and an outlined style: its size, its opacity in each state, its
 * painted pixels and the clicks it takes. The expected sizes and opacities come from data tables,
 * and the painting checks draw the button into an image through rendered() and read single pixels
 * back. overWhite() predicts the colour a translucent fill leaves on that white image.
 */
#include "ui/kit/InkButton.h"
#include "ui/kit/Palette.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>

#include <cmath>

using namespace lectoria;

namespace {

// The button drawn over white, without a window background.
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Passing DrawChildren alone drops the default DrawWindowBackground flag, which would paint
    // the palette's window colour over the white and shift the blended pixels.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A channel of `color` drawn at `opacity` over white.
int overWhite(int channel, qreal opacity)
{
    // Moves the channel towards 255 as the opacity falls: a channel of 55 at 0.4 gives 255 - 0.4 *
    // 200 = 175, and at 1.0 it stays 55.
    return qRound(255 - opacity * (255 - channel));
}

} // namespace

class InkButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sizes_data();
    void sizes();
    void opacityByState_data();
    void opacityByState();
    void outlineDrawsInkBorderOnWhite();
    void disabledButtonIgnoresClicks();
    void wholeRectangleTakesClicks();
};

void InkButtonTest::sizes_data()
{
    QTest::addColumn<bool>("filled");
    QTest::addColumn<InkButtonSize>("size");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<bool>("fillsWidth");
    // In these rows the regular size hugs its label, while large and prominent buttons take the
    // width they are given.
    QTest::newRow("ink regular") << true << InkButtonSize::regular << 32 << 13 << false;
    QTest::newRow("ink large") << true << InkButtonSize::large << 40 << 14 << true;
    QTest::newRow("ink prominent") << true << InkButtonSize::prominent << 48 << 15 << true;
    QTest::newRow("outline regular") << false << InkButtonSize::regular << 32 << 13 << false;
    QTest::newRow("outline large") << false << InkButtonSize::large << 40 << 14 << true;
}

void InkButtonTest::sizes()
{
    QFETCH(bool, filled);
    QFETCH(InkButtonSize, size);
    QFETCH(int, height);
    QFETCH(int, fontSize);
    QFETCH(bool, fillsWidth);

    QWidget container;
    auto* layout = new QVBoxLayout(&container);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString title = QStringLiteral("Add to library");
    // The type of the style picks the constructor, so filled and outlined buttons are built in
    // separate branches.
    InkButton* button = filled ? new InkButton(title, InkButtonStyle { size }, &container)
                               : new InkButton(title, OutlineButtonStyle { size }, &container);
    layout->addWidget(button, 0, Qt::AlignLeft);
    // A stretching button ignores the alignment and takes the width.
    if (fillsWidth) {
        // Added again without an alignment, the button gets the full width of its cell;
        // Qt::AlignLeft would hold it to its size hint. It is taken out first because a widget
        // belongs in a layout only once.
        layout->removeWidget(button);
        layout->addWidget(button);
    }
    container.resize(500, 100);
    container.show();
    QVERIFY(QTest::qWaitForWindowExposed(&container));

    QCOMPARE(button->height(), height);
    QCOMPARE(button->font().pixelSize(), fontSize);
    QCOMPARE(button->font().weight(), QFont::Medium);
    const int labelWidth = static_cast<int>(std::ceil(QFontMetricsF(button->font()).horizontalAdvance(title)));
    // A stretched button gets the container's 500, as the layout has no margins. Otherwise the
    // label's width is rounded up before the padding is added: a label of 90.2 gives 91 + 28 =
    // 119.
    QCOMPARE(button->width(), fillsWidth ? 500 : labelWidth + 28);
}

void InkButtonTest::opacityByState_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<qreal>("opacity");
    QTest::newRow("idle") << true << false << 1.0;
    QTest::newRow("pressed") << true << true << 0.8;
    QTest::newRow("disabled") << false << false << 0.4;
    // The two dimmings do not multiply: a press on a disabled button leaves it at 0.4, not at 0.8
    // * 0.4 = 0.32.
    QTest::newRow("disabled while pressed") << false << true << 0.4;
}

void InkButtonTest::opacityByState()
{
    QFETCH(bool, enabled);
    QFETCH(bool, pressed);
    QFETCH(qreal, opacity);

    QWidget window;
    auto* button = new InkButton(QStringLiteral("Sign in"), InkButtonStyle { InkButtonSize::prominent }, &window);
    // This window has no layout, so the width is set by hand. With the prominent height of 48, the
    // press at (120, 24) lands in the middle.
    button->resize(240, button->height());
    window.resize(240, 60);
    window.setEnabled(enabled); // inherited, as a disabled section disables its buttons
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (pressed)
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(120, 24));

    QCOMPARE(button->contentOpacity(), opacity);
    // The fill really is drawn at that opacity: a pixel in the padding, away from the label.
    const QColor fill = rendered(*button).pixelColor(6, button->height() / 2);
    // Two levels of slack allow for rounding in the blend. With ink's red below 40, as the outline
    // test expects, going from 1.0 to 0.8 moves the red by more than 40 levels, so the slack
    // cannot hide a wrong opacity.
    QVERIFY2(std::abs(fill.red() - overWhite(Palette::ink().red(), opacity)) <= 2,
        qPrintable(QStringLiteral("red %1").arg(fill.red())));
    if (pressed)
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(120, 24));
}

void InkButtonTest::outlineDrawsInkBorderOnWhite()
{
    InkButton button(QStringLiteral("Reset"), OutlineButtonStyle {});
    button.resize(button.sizeHint());
    const QImage image = rendered(button);
    const int middle = button.height() / 2;
    // Left border column in ink, the padding inside it white.
    QVERIFY(image.pixelColor(0, middle).red() < 40);
    QCOMPARE(image.pixelColor(5, middle), QColor(Qt::white));
    // The label is drawn in ink somewhere across the middle.
    int darkest = 255;
    // The scan keeps 14 pixels away from both ends, or the dark border alone would satisfy the
    // check. It takes the darkest pixel because the place of the strokes depends on the font, and
    // smoothing can leave them lighter than pure ink.
    for (int x = 14; x < button.width() - 14; ++x)
        darkest = std::min(darkest, image.pixelColor(x, middle).red());
    QVERIFY(darkest < 80);
}

void InkButtonTest::disabledButtonIgnoresClicks()
{
    InkButton button(QStringLiteral("Add to library"), InkButtonStyle {});
    button.resize(button.sizeHint());
    button.setEnabled(false);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    // Space is the keyboard's way to click a QAbstractButton, so both routes have to be dead.
    QTest::keyClick(&button, Qt::Key_Space);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(button.contentOpacity(), 0.4);
}

void InkButtonTest::wholeRectangleTakesClicks()
{
    InkButton button(QStringLiteral("Add"), OutlineButtonStyle {});
    button.resize(button.sizeHint());
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // The corners lie outside the label's glyphs and (nearly) outside the rounded shape.
    for (const QPoint& point : { QPoint(0, 0), QPoint(button.width() - 1, button.height() - 1), QPoint(2, 16) })
        QTest::mouseClick(&button, Qt::LeftButton, {}, point);
    // One click per point shows that the widget's rectangle decides, not what is painted in it.
    QCOMPARE(clicked.count(), 3);
}

QTEST_MAIN(InkButtonTest)
#include "tst_inkbutton.moc"
