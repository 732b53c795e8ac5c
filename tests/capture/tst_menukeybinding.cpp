/*
 * Checks how the text of a menu shortcut is parsed, in Qt's notation with plus signs and in GTK's
 * with angle brackets, and which results count as a copy shortcut. Each table row pairs a text
 * with an expected kind, and the test either expects no binding at all or asks the parsed one both
 * questions. A separate test covers reading a selection on the offscreen platform.
 */
#include "TaskRunner.h"
#include "capture/MenuKeyBinding.h"
#include "capture/SelectionReader.h"

#include <QGuiApplication>
#include <QTest>

using namespace lectoria;

class MenuKeyBindingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyShortcuts_data()
    {
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("kind"); // "copy", "terminal copy", "other" or "none" (not a binding)
        QTest::newRow("Qt") << QStringLiteral("Ctrl+C") << QStringLiteral("copy");
        QTest::newRow("Qt, lower-case key") << QStringLiteral("Ctrl+c") << QStringLiteral("copy");
        QTest::newRow("Qt, spelled out") << QStringLiteral("Control+C") << QStringLiteral("copy");
        QTest::newRow("Qt, Shift") << QStringLiteral("Ctrl+Shift+C") << QStringLiteral("terminal copy");
        QTest::newRow("Qt, Shift first") << QStringLiteral("Shift+Ctrl+C") << QStringLiteral("terminal copy");
        // An extra modifier gives a valid binding that is neither kind of copy, so the modifiers
        // must match exactly.
        QTest::newRow("Qt, Alt too") << QStringLiteral("Ctrl+Alt+C") << QStringLiteral("other");
        QTest::newRow("Qt, Meta too") << QStringLiteral("Meta+Ctrl+C") << QStringLiteral("other");
        QTest::newRow("Qt, other key") << QStringLiteral("Ctrl+X") << QStringLiteral("other");
        QTest::newRow("Qt, plain C") << QStringLiteral("C") << QStringLiteral("other");
        // The key here is the separator itself: splitting at every plus would leave no key, yet
        // this has to parse.
        QTest::newRow("Qt, plus key") << QStringLiteral("Ctrl++") << QStringLiteral("other");
        QTest::newRow("Qt, two chords") << QStringLiteral("Ctrl+K, Ctrl+C") << QStringLiteral("none");
        QTest::newRow("GTK, Primary") << QStringLiteral("<Primary>c") << QStringLiteral("copy");
        QTest::newRow("GTK, Control") << QStringLiteral("<Control>c") << QStringLiteral("copy");
        QTest::newRow("GTK, upper-case key") << QStringLiteral("<Control>C") << QStringLiteral("copy");
        QTest::newRow("GTK, Shift") << QStringLiteral("<Primary><Shift>c") << QStringLiteral("terminal copy");
        QTest::newRow("GTK, Shift first") << QStringLiteral("<Shift><Control>C") << QStringLiteral("terminal copy");
        QTest::newRow("GTK, Super too") << QStringLiteral("<Super><Control>c") << QStringLiteral("other");
        // Three fields parted by semicolons: only the last, Control with C, is the shortcut, and
        // the bare c before it must not be taken for one.
        QTest::newRow("GTK, mnemonic and path first")
            << QStringLiteral("c;<Alt>e:c;<Primary>c") << QStringLiteral("copy");
        // The third field is empty, so there is no shortcut to fall back on.
        QTest::newRow("GTK, mnemonic only") << QStringLiteral("c;<Alt>e:c;") << QStringLiteral("none");
        QTest::newRow("GTK, unclosed") << QStringLiteral("<Primary c") << QStringLiteral("none");
        QTest::newRow("GTK, no key") << QStringLiteral("<Primary>") << QStringLiteral("none");
        QTest::newRow("empty") << QString() << QStringLiteral("none");
    }

    void copyShortcuts()
    {
        QFETCH(QString, binding);
        QFETCH(QString, kind);
        const std::optional<MenuKeyBinding> parsed = MenuKeyBinding::parse(binding);
        if (kind == QLatin1String("none")) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        // For "other" both comparisons expect false; for either copy kind, one expects true and
        // the other false.
        QCOMPARE(parsed->isControlC(), kind == QLatin1String("copy"));
        QCOMPARE(parsed->isShiftControlC(), kind == QLatin1String("terminal copy"));
    }

    void nothingIsReadOffX11()
    {
        // This test runs on the offscreen platform.
        QVERIFY(!SelectionReader::isSupported());
        // The expected value is an empty optional, not an empty string: no answer differs from an
        // empty selection.
        QCOMPARE(test::run(SelectionReader::shared().readSelectedTextFromProcess(QCoreApplication::applicationPid())),
            std::optional<QString>());
    }
};

QTEST_MAIN(MenuKeyBindingTest)
#include "tst_menukeybinding.moc"
