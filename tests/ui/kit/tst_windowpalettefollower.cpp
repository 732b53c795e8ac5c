#include "ui/kit/WindowPaletteFollower.h"

#include "ui/kit/Palette.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace lectoria;

namespace {

QColor windowColour(ColorScheme scheme)
{
    return Palette::qtPalette(scheme).color(QPalette::Window);
}

// A window in `scheme`, as the main window (light) and the mini player (dark) set theirs, with a
// text field and a combo box inside.
struct Window {
    QWidget frame;
    QLineEdit* field = new QLineEdit(&frame);
    QComboBox* picker = new QComboBox(&frame);

    explicit Window(ColorScheme scheme)
    {
        frame.setPalette(Palette::qtPalette(scheme));
        auto* layout = new QVBoxLayout(&frame);
        layout->addWidget(field);
        layout->addWidget(picker);
        picker->addItems({ QStringLiteral("Serif"), QStringLiteral("Sans") });
        frame.show();
    }
};

} // namespace

// The application palette is dark; the windows that a window opens take that window's colours.
class WindowPaletteFollowerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QApplication::setPalette(Palette::qtPalette(ColorScheme::dark));
        WindowPaletteFollower::install(*qApp);
        WindowPaletteFollower::install(*qApp);
    }

    void openedWindowsTakeTheirOwnersColours_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("a light window") << ColorScheme::light;
        QTest::newRow("a dark window") << ColorScheme::dark;
    }

    void openedWindowsTakeTheirOwnersColours()
    {
        QFETCH(ColorScheme, scheme);
        Window window(scheme);
        const QColor wanted = windowColour(scheme);

        // A context menu of a field and its submenu.
        QMenu menu(window.field);
        QMenu* submenu = menu.addMenu(QStringLiteral("Find"));
        menu.popup(window.field->mapToGlobal(QPoint(4, 4)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        QCOMPARE(menu.palette().color(QPalette::Window), wanted);
        submenu->popup(menu.mapToGlobal(QPoint(menu.width(), 0)));
        QCOMPARE(submenu->palette().color(QPalette::Window), wanted);
        submenu->close();
        menu.close();

        // A question asked over the window.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Lectoria"), QStringLiteral("Delete?"),
            QMessageBox::Cancel, &window.frame);
        box.open();
        QCOMPARE(box.palette().color(QPalette::Window), wanted);
        box.reject();

        // A combo box's list, which Qt gives the application's menu colours.
        window.picker->showPopup();
        QWidget* list = window.picker->view()->window();
        QVERIFY(list != &window.frame);
        QCOMPARE(list->palette().color(QPalette::Window), wanted);
        // Drawn so: the row below the chosen one stands on the window's colour.
        const QImage drawn = list->grab().toImage();
        QCOMPARE(QColor(drawn.pixel(drawn.width() / 2, drawn.height() - 4)), wanted);
        window.picker->hidePopup();
    }

    // A window that chose colours of its own keeps them; one without an owner keeps the
    // application's.
    void ownColoursAreKept()
    {
        Window window(ColorScheme::light);
        QPalette chosen = Palette::qtPalette(ColorScheme::light);
        chosen.setColor(QPalette::Window, Qt::magenta);
        QMenu own(window.field);
        own.setPalette(chosen);
        own.addAction(QStringLiteral("Copy"));
        own.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&own));
        QCOMPARE(own.palette().color(QPalette::Window), QColor(Qt::magenta));
        own.close();

        QMenu alone;
        alone.addAction(QStringLiteral("Copy"));
        alone.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        QCOMPARE(alone.palette().color(QPalette::Window), windowColour(ColorScheme::dark));
        alone.close();
    }

    // Shown again after its owner turned light, a menu follows it.
    void aMenuShownAgainFollowsItsOwnerAgain()
    {
        Window window(ColorScheme::dark);
        QMenu menu(window.field);
        menu.addAction(QStringLiteral("Copy"));
        menu.popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.close();
        window.frame.setPalette(Palette::qtPalette(ColorScheme::light));
        menu.popup(QPoint(10, 10));
        QCOMPARE(menu.palette().color(QPalette::Window), windowColour(ColorScheme::light));
        menu.close();
    }
};

QTEST_MAIN(WindowPaletteFollowerTest)
#include "tst_windowpalettefollower.moc"
