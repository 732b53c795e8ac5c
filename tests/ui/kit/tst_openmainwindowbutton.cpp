/*
 * Checks that the button, and the menu action made for the same purpose, first run the caller's
 * callback, then open the main window and then activate the application. The callback and the
 * recording opener append to one shared list, so the comparison covers the order of the steps and
 * not just that they happened.
 */
#include "ui/kit/OpenMainWindowButton.h"
#include "ui/kit/WindowOpener.h"

#include <QAction>
#include <QTest>

using namespace lectoria;

namespace {

// Records what is asked of the windows, in one list with the section changes.
class RecordingWindowOpener final : public WindowOpener {
public:
    explicit RecordingWindowOpener(QStringList& log)
        : m_log(log)
    {
    }
    void openWindow(const QString& id) override { m_log.append(QStringLiteral("open ") + id); }
    void activateApplication() override { m_log.append(QStringLiteral("activate")); }

private:
    // A reference, so that entries land in the test's own list, which has to outlive the opener.
    QStringList& m_log;
};

} // namespace

class OpenMainWindowButtonTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void selectsTheSectionThenOpensAndActivates();
};

void OpenMainWindowButtonTest::selectsTheSectionThenOpensAndActivates()
{
    QStringList log;
    RecordingWindowOpener opener(log);
    const QStringList expected
        = { QStringLiteral("section settings"), QStringLiteral("open main"), QStringLiteral("activate") };

    OpenMainWindowButton button(
        QStringLiteral("Settings…"), [&] { log.append(QStringLiteral("section settings")); }, &opener);
    QCOMPARE(button.text(), QStringLiteral("Settings…"));
    button.click();
    QCOMPARE(log, expected);

    // The menu's item does the same, each time it is chosen.
    log.clear();
    QObject owner;
    QAction* action = OpenMainWindowButton::makeAction(
        QStringLiteral("Settings…"), [&] { log.append(QStringLiteral("section settings")); }, &opener, &owner);
    action->trigger();
    action->trigger();
    // Two triggers leave six entries: the three steps in order, then the same three again.
    QCOMPARE(log, expected + expected);
}

QTEST_MAIN(OpenMainWindowButtonTest)
#include "tst_openmainwindowbutton.moc"
