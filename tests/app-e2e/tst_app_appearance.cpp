#include "LectoriaSession.h"
#include "ReadSelectedTextEntry.h"
#include "ReadingWatch.h"
#include "ScreenProbe.h"
#include "TaskRunner.h"
#include "UserInput.h"

#include "platform/a11y/AccessibilityStatus.h"

#include <QTest>

#include <algorithm>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString capture = QStringLiteral("Gulls over the nets and a ferry leaving the pier at dawn.");
const QString question = QStringLiteral("Turn on assistive technologies?");

// The shares of a picture's pixels that are light (every channel above 200) and dark (every channel
// below 80): a light window's paper and white against the dark application palette's greys.
struct Shares {
    double light = 0;
    double dark = 0;
};

Shares sharesOf(const QImage& picture)
{
    qsizetype light = 0, dark = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int low = std::min({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
            const int high = std::max({ qRed(pixel), qGreen(pixel), qBlue(pixel) });
            light += low > 200;
            dark += high < 80;
        }
    }
    const double all = std::max<qsizetype>(1, qsizetype(picture.width()) * picture.height());
    return { light / all, dark / all };
}

// The picture of that part of the screen is as light as the window it opened over: mostly paper,
// the dark pixels being the ink of its words (the dark palette gives the opposite).
bool looksLight(const QRect& area, const char* what)
{
    const Shares shares = sharesOf(screenprobe::grab(area));
    if (shares.light >= 0.5 && shares.dark <= 0.35)
        return true;
    qWarning("%s: %.2f light, %.2f dark", what, shares.light, shares.dark);
    return false;
}

// The row of the shown list whose lines hold `part`.
std::optional<AccessibleObject> rowShowing(AppUnderTest& app, const QString& part)
{
    const auto list = app.find(byName(QString(), QStringLiteral("list")));
    if (!list)
        return std::nullopt;
    for (const AccessibleObject& row : app.accessibility().children(*list)) {
        if (app.accessibility().description(row).contains(part))
            return row;
    }
    return std::nullopt;
}

} // namespace

// The main window is light while the application's own palette is dark: what opens over it (a row's
// context menu, the delete question, the accessibility question, the font picker's list) is light
// too, as the screen shows.
class AppearanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void menusAndQuestionsAreAsLightAsTheWindow();
    void cleanupTestCase();

private:
    std::optional<bool> m_accessibilityWasOn;
};

void AppearanceTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    m_accessibilityWasOn = run(AccessibilityStatus::isEnabled());
}

void AppearanceTest::cleanupTestCase()
{
    if (m_accessibilityWasOn)
        run(AccessibilityStatus::setEnabled(*m_accessibilityWasOn));
}

void AppearanceTest::menusAndQuestionsAreAsLightAsTheWindow()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    QVERIFY(session.signInFromSignInWindow(QStringLiteral("ada@example.org")));
    AppUnderTest& app = session.app();
    QCOMPARE(readWithLectoria(session.home(), capture), 0);
    QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 1; }));
    QVERIFY(app.activateWindow());
    QVERIFY(app.click(byName(QStringLiteral("History"), QStringLiteral("push button"))));
    QVERIFY(waitUntil([&] { return rowShowing(app, QStringLiteral("Gulls over the nets")).has_value(); }));

    // The row's menu opens at the pointer, below and right of it, over the light list.
    const auto row = rowShowing(app, QStringLiteral("Gulls over the nets"));
    const auto extents = app.accessibility().extents(*row);
    QVERIFY(extents);
    const QPoint pointer = extents->center();
    const QRect underMenu(pointer + QPoint(6, 6), QSize(50, 16));
    const QImage before = screenprobe::grab(underMenu);
    QVERIFY(userinput::rightClick(pointer));
    QVERIFY(waitUntil([&] { return screenprobe::grab(underMenu) != before; }));
    QTest::qWait(300);
    QVERIFY(looksLight(underMenu, "the row's menu"));

    // Its one item asks first, on a light dialog.
    QVERIFY(userinput::pressKeys(QStringLiteral("Down")));
    QVERIFY(userinput::pressKeys(QStringLiteral("Return")));
    const auto asked = app.waitFor(nameContaining(QStringLiteral("Delete \u201C"), QStringLiteral("label")));
    QVERIFY(asked);
    const auto askedAt = app.accessibility().extents(*asked);
    QVERIFY(askedAt);
    QVERIFY(looksLight(askedAt->adjusted(-8, -8, 8, 8), "the delete question"));
    QVERIFY(app.activate(byName(QStringLiteral("Cancel"), QStringLiteral("push button"))));
    QVERIFY(app.waitForNo(byName(QStringLiteral("Cancel"), QStringLiteral("push button"))));
    QCOMPARE(storedReadings(session.home()).size(), qsizetype(1));

    // The settings' Accessibility row asks whether to turn the assistive technologies on.
    QVERIFY(run(AccessibilityStatus::setEnabled(false)));
    QVERIFY(app.activate(byName(QStringLiteral("Settings"), QStringLiteral("push button"))));
    QVERIFY(app.activate(byName(QStringLiteral("Turn on…"), QStringLiteral("push button"))));
    const auto asking = app.waitFor(byName(question));
    QVERIFY(asking);
    QTest::qWait(300);
    const auto askingAt = app.accessibility().extents(*asking);
    QVERIFY(askingAt);
    QVERIFY(looksLight(askingAt->adjusted(-8, -8, 8, 8), "the accessibility question"));
    QVERIFY(app.activate(byName(QStringLiteral("Not Now"), QStringLiteral("push button"))));
    QVERIFY(app.waitForNo(byName(question)));

    // The reader's font picker opens its list over the settings, the rows below the chosen one
    // covering what lay under the picker.
    // A combo box is named on the bus by the choice it shows.
    const auto picker = app.waitFor(byName(QStringLiteral("Sans"), QStringLiteral("combo box")));
    QVERIFY(picker);
    const auto pickerAt = app.accessibility().extents(*picker);
    QVERIFY(pickerAt);
    const QRect underList(pickerAt->bottomLeft() + QPoint(6, 6), QSize(50, 16));
    const QImage settings = screenprobe::grab(underList);
    QVERIFY(app.activateWindow());
    QVERIFY(userinput::click(pickerAt->center()));
    QVERIFY(waitUntil([&] { return screenprobe::grab(underList) != settings; }));
    QTest::qWait(300);
    QVERIFY(looksLight(underList, "the font picker's list"));
    QVERIFY(userinput::pressKeys(QStringLiteral("Escape")));
}

QTEST_MAIN(AppearanceTest)
#include "tst_app_appearance.moc"
