/*
 * Checks when the error bubble of an anchor opens, changes and closes, where it is placed and how
 * it sizes itself to its text. The lifecycle test plays rows of named steps on a fixture, which
 * turns them into events or calls on the anchor, and compares the bubble's text after each step.
 * The placement rows call the position function directly with a made-up screen, while the wrapping
 * test builds bubble contents without an anchor.
 */
#include "player/ErrorPopoverContent.h"
#include "player/InstantErrorPopoverAnchor.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

#include <memory>

using namespace lectoria;

namespace {

// The anchor in a window of its own, as the badge holds it.
struct Fixture {
    // Declared before the anchor because the anchor's initialiser takes it as parent. The window
    // deletes the anchor with itself unless a step has taken the anchor out.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // A QPointer turns null when the anchor is deleted, which shown() relies on.
    QPointer<InstantErrorPopoverAnchor> anchor = new InstantErrorPopoverAnchor(window.get());
    int dismissals = 0;

    explicit Fixture(const QString& message)
    {
        window->resize(200, 200);
        anchor->setGeometry(78, 120, 44, 44);
        anchor->setMessage(message);
        // The handler keeps the address of this fixture, so a fixture must not be copied or moved
        // once built.
        anchor->setOnDismiss([this] { ++dismissals; });
        window->show();
    }

    void enter()
    {
        // The middle of the 44 by 44 anchor. Events are sent straight to the anchor, so the real
        // pointer's place does not matter to the steps.
        const QPointF centre(22, 22);
        QEnterEvent event(centre, anchor->mapTo(window.get(), centre), anchor->mapToGlobal(centre));
        QCoreApplication::sendEvent(anchor, &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(anchor, &event);
    }
    void press() { QTest::mousePress(anchor, Qt::LeftButton, {}, QPoint(22, 22)); }

    // An unknown step records a failure, but QFAIL returns only from this function, so the caller
    // still goes on to its own checks.
    void perform(const QString& step)
    {
        if (step == QLatin1String("enter"))
            enter();
        else if (step == QLatin1String("leave"))
            leave();
        else if (step == QLatin1String("press"))
            press();
        else if (step == QLatin1String("hide"))
            anchor->hide();
        else if (step == QLatin1String("show"))
            anchor->show();
        else if (step == QLatin1String("remove"))
            anchor->setParent(nullptr);
        else if (step.startsWith(QLatin1String("message:")))
            anchor->setMessage(step.mid(8));
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }

    // The text of the open bubble, "-" without one.
    QString shown() const
    {
        ErrorPopoverContent* bubble = anchor ? anchor->bubble() : nullptr;
        return bubble ? bubble->message() : QStringLiteral("-");
    }
};

} // namespace

// Qt Test runs the private slots as tests and takes a slot ending in _data as the table for the
// test named before that ending, so the two names must change together.
class InstantErrorPopoverAnchorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lifecycle_data();
    void lifecycle();
    void theBubbleIsAToolTipWindowAboveTheAnchorThatTakesNoMouse();
    void bubblePosition_data();
    void bubblePosition();
    void longMessagesWrapInsideTheColumn();
};

// Steps and shown are read by the same index, so a row needs one shown entry for each step. In the
// last row, enter, leave, enter gives the text, "-" and the text again, from two distinct bubbles.
void InstantErrorPopoverAnchorTest::lifecycle_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("steps");
    // What the bubble shows after each step ("-": no bubble).
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("dismissals");
    // Distinct bubbles that were ever open.
    QTest::addColumn<int>("bubbles");

    const QString down = QStringLiteral("The network connection was lost.");
    QTest::newRow("entering shows it at once") << down << QStringList { "enter" } << QStringList { down } << 0 << 1;
    QTest::newRow("leaving closes it") << down << QStringList { "enter", "leave" } << QStringList { down, "-" } << 0
                                       << 1;
    QTest::newRow("a press closes it and dismisses")
        << down << QStringList { "enter", "press" } << QStringList { down, "-" } << 1 << 1;
    QTest::newRow("a press without a bubble dismisses")
        << down << QStringList { "press" } << QStringList { "-" } << 1 << 0;
    QTest::newRow("entering again keeps the one bubble")
        << down << QStringList { "enter", "enter" } << QStringList { down, down } << 0 << 1;
    QTest::newRow("a new message shows in place") << down << QStringList { "enter", "message:Sign in again." }
                                                  << QStringList { down, "Sign in again." } << 0 << 1;
    QTest::newRow("a new message while closed opens nothing")
        << down << QStringList { "message:Sign in again.", "enter" } << QStringList { "-", "Sign in again." } << 0 << 1;
    QTest::newRow("an empty message never shows")
        << QString() << QStringList { "enter" } << QStringList { "-" } << 0 << 0;
    QTest::newRow("a message that becomes empty closes it")
        << down << QStringList { "enter", "message:", "enter" } << QStringList { down, "-", "-" } << 0 << 1;
    // Showing the anchor again does not bring the bubble back; the last "-" pins that down, as no
    // new enter follows.
    QTest::newRow("hiding the anchor closes it")
        << down << QStringList { "enter", "hide", "show" } << QStringList { down, "-", "-" } << 0 << 1;
    QTest::newRow("taking the anchor out of its window closes it")
        << down << QStringList { "enter", "remove" } << QStringList { down, "-" } << 0 << 1;
    QTest::newRow("leave, then enter again: a new bubble")
        << down << QStringList { "enter", "leave", "enter" } << QStringList { down, "-", down } << 0 << 2;
}

void InstantErrorPopoverAnchorTest::lifecycle()
{
    QFETCH(QString, message);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, shown);
    QFETCH(int, dismissals);
    QFETCH(int, bubbles);

    Fixture fixture(message);
    // Takes over the anchor after "remove", when it no longer has a parent to delete it. It also
    // keeps the anchor alive for the checks that follow in the same pass.
    std::unique_ptr<InstantErrorPopoverAnchor> removed;
    // Weak pointers go null when a bubble is deleted but keep their place in the list, so the size
    // still counts it, and a new bubble at the same address is not taken for the old one.
    QList<QPointer<ErrorPopoverContent>> seen;
    for (qsizetype index = 0; index < steps.size(); ++index) {
        fixture.perform(steps[index]);
        if (steps[index] == QLatin1String("remove"))
            removed.reset(fixture.anchor.data());
        QCOMPARE(fixture.shown(), shown[index]);
        if (ErrorPopoverContent* bubble = fixture.anchor->bubble()) {
            if (!seen.contains(bubble))
                seen << bubble;
            // Never two at a time.
            const QList<ErrorPopoverContent*> all = fixture.anchor->findChildren<ErrorPopoverContent*>();
            // Counts visible bubbles only, so a closed one that is still a child of the anchor
            // does not fail the check.
            QCOMPARE(std::count_if(all.begin(), all.end(), [](ErrorPopoverContent* one) { return one->isVisible(); }),
                qsizetype(1));
        }
    }
    QCOMPARE(fixture.dismissals, dismissals);
    QCOMPARE(seen.size(), qsizetype(bubbles));
}

void InstantErrorPopoverAnchorTest::theBubbleIsAToolTipWindowAboveTheAnchorThatTakesNoMouse()
{
    Fixture fixture(QStringLiteral("Something went wrong. Please try again."));
    // Moved before entering, so the bubble is placed from the new position. The anchor sits 120
    // below the window's top, which leaves room for the bubble above it.
    fixture.window->move(300, 300);
    fixture.enter();
    ErrorPopoverContent* bubble = fixture.anchor->bubble();
    QVERIFY(bubble);
    QVERIFY(bubble->isWindow());
    QCOMPARE(bubble->windowType(), Qt::ToolTip);
    // Together these keep the bubble from taking clicks, focus or activation from the windows
    // around it.
    QVERIFY(bubble->windowFlags().testFlag(Qt::WindowTransparentForInput));
    QVERIFY(bubble->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(bubble->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(bubble->testAttribute(Qt::WA_ShowWithoutActivating));

    const QRect anchor(fixture.anchor->mapToGlobal(QPoint(0, 0)), fixture.anchor->size());
    const QRect frame = bubble->geometry();
    // QRect::bottom() is the last row inside the rectangle, so one is added to reach the true edge
    // before the gap.
    QCOMPARE(frame.bottom() + 1 + InstantErrorPopoverAnchor::bubbleGap, anchor.top());
    // Integer centres of odd and even widths can differ by one pixel.
    QVERIFY(qAbs(frame.center().x() - anchor.center().x()) <= 1);
    QCOMPARE(bubble->messageLabel()->text(), QStringLiteral("Something went wrong. Please try again."));
    QCOMPARE(bubble->hintLabel()->text(), QStringLiteral("Click to dismiss."));
}

void InstantErrorPopoverAnchorTest::bubblePosition_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("expected");

    // On a screen of 1000 × 800.
    QTest::newRow("centred above") << QRect(478, 400, 44, 44) << QSize(120, 50) << QPoint(440, 344);
    QTest::newRow("kept inside the left edge") << QRect(0, 400, 44, 44) << QSize(120, 50) << QPoint(0, 344);
    QTest::newRow("kept inside the right edge") << QRect(956, 400, 44, 44) << QSize(120, 50) << QPoint(880, 344);
    QTest::newRow("below when there is no room above") << QRect(478, 20, 44, 44) << QSize(120, 50) << QPoint(440, 70);
}

void InstantErrorPopoverAnchorTest::bubblePosition()
{
    QFETCH(QRect, anchor);
    QFETCH(QSize, size);
    QFETCH(QPoint, expected);
    QCOMPARE(InstantErrorPopoverAnchor::bubblePosition(anchor, size, QRect(0, 0, 1000, 800)), expected);
}

void InstantErrorPopoverAnchorTest::longMessagesWrapInsideTheColumn()
{
    ErrorPopoverContent shortOne(QStringLiteral("Offline."));
    ErrorPopoverContent longOne(QStringLiteral("To read selected text, allow Lectoria in the desktop's settings under "
                                               "Accessibility, then try again. Nothing was read this time."));
    // The text column plus 20 for the space at its two sides together.
    const int widest = ErrorPopoverContent::maximumTextWidth + 20;
    QVERIFY(shortOne.width() < widest);
    QCOMPARE(longOne.width(), widest);
    QCOMPARE(longOne.messageLabel()->width(), ErrorPopoverContent::maximumTextWidth);
    // Every line shows: the label is as high as its wrapped text.
    const QFontMetrics metrics(longOne.messageLabel()->font());
    // The height of 10000 leaves the text free to wrap to as many lines as the column width calls
    // for.
    const QRect wrapped = metrics.boundingRect(
        QRect(0, 0, ErrorPopoverContent::maximumTextWidth, 10000), Qt::TextWordWrap, longOne.messageLabel()->text());
    // The text must fill at least three lines, or the height checks below would prove little. The
    // one pixel allows for a measured height slightly under three full line spacings.
    QVERIFY(wrapped.height() >= 3 * metrics.lineSpacing() - 1);
    QVERIFY(longOne.messageLabel()->height() >= wrapped.height());
    QVERIFY(longOne.height() > shortOne.height() + 2 * metrics.lineSpacing() - 1);
    // Space of 8 above the message and below the hint, and 4 between the two labels.
    QCOMPARE(longOne.height(), 8 + longOne.messageLabel()->height() + 4 + longOne.hintLabel()->height() + 8);

    // Replaced in place: the size follows the new text.
    longOne.setMessage(QStringLiteral("Offline."));
    // Compares both dimensions, so a bubble that shrank in height but kept the wide column would
    // fail.
    QCOMPARE(longOne.size(), shortOne.size());
}

// Supplies main() with the application object that widgets need before any is built.
QTEST_MAIN(InstantErrorPopoverAnchorTest)
#include "tst_instanterrorpopoveranchor.moc"
