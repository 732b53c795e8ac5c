/*
 * Checks how an application id leads to an icon. The first case wraps a lookup that records the
 * ids it is asked for and shows that its answers are remembered and that an empty id does not
 * reach it. The second writes desktop entries into a temporary folder and searches only there, so
 * the result does not depend on the applications installed on the machine.
 */
#include "ui/kit/AppIcons.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;

class AppIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void asksOncePerIDAndNeverForNone();
    void desktopEntries();
};

void AppIconsTest::asksOncePerIDAndNeverForNone()
{
    QStringList asked;
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    // The lambda holds asked and picture by reference; both are declared before icons and so
    // outlive it.
    AppIcons icons([&](const QString& id) -> std::optional<QIcon> {
        asked.append(id);
        if (id == QLatin1String("org.example.Editor"))
            return QIcon(picture);
        return std::nullopt;
    });

    QVERIFY(!icons.applicationIcon(std::nullopt));
    QVERIFY(!icons.applicationIcon(QString()));
    // QString() above is null, while this one is empty but not null; both count as no id.
    QVERIFY(!icons.applicationIcon(QStringLiteral("")));
    QVERIFY(asked.isEmpty());

    QVERIFY(!icons.applicationIcon(QStringLiteral("org.example.Missing")));
    // The answer "no icon" is remembered like a found one. Otherwise the list at the end would
    // hold the missing id twice.
    QVERIFY(!icons.applicationIcon(QStringLiteral("org.example.Missing")));
    const auto first = icons.applicationIcon(QStringLiteral("org.example.Editor"));
    const auto second = icons.applicationIcon(QStringLiteral("org.example.Editor"));
    QVERIFY(first && second);
    QCOMPARE(first->cacheKey(), second->cacheKey());
    // Four requests with an id, two lookups, in the order of first asking.
    QCOMPARE(asked, QStringList({ QStringLiteral("org.example.Missing"), QStringLiteral("org.example.Editor") }));
}

void AppIconsTest::desktopEntries()
{
    QTemporaryDir home;
    const QString applications = home.filePath(QStringLiteral("applications"));
    QVERIFY(QDir().mkpath(applications + QStringLiteral("/vendor")));
    const QString iconPath = home.filePath(QStringLiteral("editor.png"));
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(iconPath));

    // The file is closed when the lambda returns, so an entry is complete on disk before it is
    // searched for. A failed QVERIFY in here leaves the lambda only, not the test.
    auto writeEntry = [&](const QString& relative, const QByteArray& body) {
        QFile file(applications + QLatin1Char('/') + relative);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(body);
    };
    // Of the three Icon lines only the plain one in the first group counts. The localized key and
    // the one in the action group have to be passed over, or the check for blue below would fail.
    writeEntry(QStringLiteral("org.example.Editor.desktop"),
        "[Desktop Entry]\nName=Editor\nIcon[de]=/nowhere.png\nIcon=" + iconPath.toUtf8()
            + "\n\n[Desktop Action New]\nIcon=/elsewhere.png\n");
    writeEntry(QStringLiteral("org.example.NoIcon.desktop"), "[Desktop Entry]\nName=No icon\n");
    writeEntry(QStringLiteral("org.example.Gone.desktop"), "[Desktop Entry]\nIcon=/no/such/file.png\n");
    writeEntry(QStringLiteral("vendor/viewer.desktop"), "[Desktop Entry]\nIcon=" + iconPath.toUtf8() + "\n");

    const QStringList folders { applications };
    const auto editor = AppIcons::desktopEntryIcon(QStringLiteral("org.example.Editor"), folders);
    QVERIFY(editor);
    // A blue pixel shows that the picture was really loaded from the file the entry names.
    QCOMPARE(editor->pixmap(32, 32).toImage().pixelColor(16, 16), QColor(Qt::blue));
    // The id of an entry in a subfolder joins the folder and the name with a dash.
    QVERIFY(AppIcons::desktopEntryIcon(QStringLiteral("vendor-viewer"), folders));
    // The suffix may be part of the id; it leads to the same entry as the id without it.
    QVERIFY(AppIcons::desktopEntryIcon(QStringLiteral("org.example.Editor.desktop"), folders));
    QVERIFY(!AppIcons::desktopEntryIcon(QStringLiteral("org.example.NoIcon"), folders));
    // A QIcon made from the path of a missing file is not null by itself, so a missing picture has
    // to be recognized separately to give no icon.
    QVERIFY(!AppIcons::desktopEntryIcon(QStringLiteral("org.example.Gone"), folders));
    QVERIFY(!AppIcons::desktopEntryIcon(QStringLiteral("org.example.Unknown"), folders));
    // An id is a name, never a path out of the applications folders.
    QVERIFY(!AppIcons::desktopEntryIcon(QStringLiteral("../applications/org.example.Editor"), folders));
}

QTEST_MAIN(AppIconsTest)
#include "tst_appicons.moc"
