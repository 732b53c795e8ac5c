/*
 * Checks a strip that shows an error message above a screen's content and takes no room while
 * there is none. Two strips are bound to one source through ErrorLine::from: a message set on the
 * source has to reach both, and a dismissal in one has to travel back to the source and out to the
 * other. Tests that measure positions or pixels first deliver the pending layout requests, since a
 * changed message alone does not move the widgets yet.
 */
#include "mainwindow/ErrorLine.h"
#include "mainwindow/ErrorStrip.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/Palette.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>
#include <QTest>

using namespace lectoria;

namespace {

// The coordinator's error line, as the strip reaches it.
class ErrorSource : public QObject {
    Q_OBJECT
public:
    const std::optional<QString>& lastErrorMessage() const { return m_message; }
    // No value means no error, while an empty string is still a message. Setting an equal value
    // returns early, so the signal stands for a real change.
    void setLastErrorMessage(std::optional<QString> message)
    {
        if (message == m_message)
            return;
        m_message = std::move(message);
        Q_EMIT lastErrorMessageChanged();
    }

Q_SIGNALS:
    void lastErrorMessageChanged();

private:
    std::optional<QString> m_message;
};

// Two screens showing the same line, each with its strip above its content.
struct Screens {
    // Declared before the window so that it is destroyed after it: the strips are bound to the
    // source and go with the window.
    ErrorSource source;
    QWidget window;
    // Owned by the window, which becomes their parent through the layout.
    ErrorStrip* first;
    ErrorStrip* second;
    QLabel* below;

    Screens()
    {
        auto* layout = new QVBoxLayout(&window);
        // Without margins and spacing the content sits at exactly y = 0 when the first strip is
        // hidden, which a test compares.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        first = new ErrorStrip(ErrorLine::from(source));
        below = new QLabel(QStringLiteral("Content"));
        second = new ErrorStrip(ErrorLine::from(source));
        layout->addWidget(first);
        layout->addWidget(below);
        layout->addWidget(second);
        // Takes up the spare height, so that the strips and the label keep their own heights at
        // the top.
        layout->addStretch(1);
        window.resize(480, 400);
        window.show();
    }
};

} // namespace

class ErrorStripTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheLineWhileThereIsOne_data();
    void showsTheLineWhileThereIsOne();
    void longMessagesStopAtTwoLines();
    void dismissClearsItEverywhere();
    void drawsOnPaperWithAHairlineBelow();
};

void ErrorStripTest::showsTheLineWhileThereIsOne_data()
{
    QTest::addColumn<std::optional<QString>>("message");
    QTest::newRow("none: no strip, no room") << std::optional<QString>();
    QTest::newRow("a message") << std::optional<QString>(QStringLiteral("The file could not be read."));
    // An optional holding a null string does have a value, so the strip is expected to show.
    QTest::newRow("an empty message still shows") << std::optional<QString>(QString());
    QTest::newRow("markup is shown as written") << std::optional<QString>(QStringLiteral("<b>bold</b> & more"));
}

void ErrorStripTest::showsTheLineWhileThereIsOne()
{
    QFETCH(std::optional<QString>, message);
    Screens screens;
    screens.source.setLastErrorMessage(message);
    // Hiding or showing a strip only posts a request for a new layout. Delivering it here makes
    // the positions below current without waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (ErrorStrip* strip : { screens.first, screens.second }) {
        QCOMPARE(strip->isVisible(), message.has_value());
        if (message) {
            QCOMPARE(strip->messageLabel()->text(), *message);
            // Plain text format keeps the markup row from being drawn as bold.
            QCOMPARE(strip->messageLabel()->textFormat(), Qt::PlainText);
            QCOMPARE(strip->dismissButton()->accessibleName(), QStringLiteral("Dismiss"));
            QVERIFY(strip->dismissButton()->toolTip().isEmpty());
            QVERIFY(strip->dismissButton()->isVisible());
        }
    }
    // Without a line the content below moves up to the top.
    QCOMPARE(screens.below->y() == 0, !message.has_value());
}

void ErrorStripTest::longMessagesStopAtTwoLines()
{
    Screens screens;
    // 27 characters repeated 30 times make 810, far more than two lines hold in a window 480 wide.
    screens.source.setLastErrorMessage(QString(QStringLiteral("A very long error message. ")).repeated(30));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ElidedLabel* label = screens.first->messageLabel();
    QCOMPARE(label->shownLines().size(), 2);
    QVERIFY(label->isElided());
    // 9 points above and below the two lines.
    QCOMPARE(screens.first->height(), label->height() + 18);
}

void ErrorStripTest::dismissClearsItEverywhere()
{
    Screens screens;
    screens.source.setLastErrorMessage(QStringLiteral("Something went wrong. Please try again."));
    QTest::mouseClick(screens.first->dismissButton(), Qt::LeftButton);
    // The message has to be gone and not merely empty, since an empty one would keep both strips
    // on screen.
    QCOMPARE(screens.source.lastErrorMessage(), std::nullopt);
    QVERIFY(!screens.first->isVisible());
    QVERIFY(!screens.second->isVisible());
    // A new failure brings it back.
    screens.source.setLastErrorMessage(QStringLiteral("Again."));
    QVERIFY(screens.first->isVisible());
    QCOMPARE(screens.second->messageLabel()->text(), QStringLiteral("Again."));
}

void ErrorStripTest::drawsOnPaperWithAHairlineBelow()
{
    Screens screens;
    screens.source.setLastErrorMessage(QStringLiteral("Short."));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ErrorStrip* strip = screens.first;
    QImage image(strip->size(), QImage::Format_ARGB32);
    strip->render(&image);
    // Sampled 2 pixels down, within the 9 points of space above the text, so that only the
    // background is there.
    QCOMPARE(image.pixelColor(strip->width() - 4, 2).rgb(), Palette::paper().rgb());
    // Height less one is the last row of pixels, where the hairline runs.
    QCOMPARE(image.pixelColor(strip->width() / 2, strip->height() - 1).rgb(), Palette::hairline().rgb());
}

QTEST_MAIN(ErrorStripTest)
#include "tst_errorstrip.moc"
