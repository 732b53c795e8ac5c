/*
 * Checks how file extensions map to icons, the round trip between icons and their raw names, and
 * the drawing of each icon's badge. The extension table feeds one comparison per row, while the
 * other two tests walk allCases(), so an icon listed there is covered without a new row.
 */
#include "ui/kit/FileTypeIcon.h"
#include "ui/kit/FileTypeImage.h"

#include <QTest>

using namespace lectoria;

// The optional icon travels through the data table inside a QVariant, so its type is declared as a
// metatype.
Q_DECLARE_METATYPE(std::optional<FileTypeIcon>)

class FileTypeIconTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void forExtension_data();
    void forExtension();
    void rawValues();
    void badgesAreDrawnInTheirOwnColours();
};

void FileTypeIconTest::forExtension_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<std::optional<FileTypeIcon>>("icon");
    // Typing the parameter as an optional lets a row pass a bare icon or std::nullopt, and both
    // reach the column with the exact type that QFETCH asks for.
    auto row = [](const char* name, const char* extension, std::optional<FileTypeIcon> icon) {
        QTest::newRow(name) << QString::fromUtf8(extension) << icon;
    };
    row("pdf", "pdf", FileTypeIcon::pdf);
    row("PDF in capitals", "PDF", FileTypeIcon::pdf);
    row("docx", "docx", FileTypeIcon::word);
    row("Docx mixed case", "Docx", FileTypeIcon::word);
    row("doc", "doc", FileTypeIcon::word);
    row("odt", "odt", FileTypeIcon::odt);
    row("epub", "ePub", FileTypeIcon::epub);
    row("md", "md", FileTypeIcon::markdown);
    row("markdown", "markdown", FileTypeIcon::markdown);
    row("txt", "txt", FileTypeIcon::text);
    row("text", "text", FileTypeIcon::text);
    row("rtf", "rtf", FileTypeIcon::text);
    row("html", "html", FileTypeIcon::html);
    row("htm", "htm", FileTypeIcon::html);
    row("xlsx", "xlsx", std::nullopt);
    row("empty", "", std::nullopt);
    // The extension has to match as a whole: a leading dot, a leading space or a letter too many
    // gives no icon, so callers strip the dot themselves.
    row("with its dot", ".pdf", std::nullopt);
    row("with spaces", " pdf", std::nullopt);
    row("a longer name", "pdfx", std::nullopt);
}

void FileTypeIconTest::forExtension()
{
    QFETCH(QString, extension);
    QFETCH(std::optional<FileTypeIcon>, icon);
    QCOMPARE(FileTypeIcon::forExtension(extension), icon);
}

void FileTypeIconTest::rawValues()
{
    QCOMPARE(FileTypeIcon(FileTypeIcon::markdown).rawValue(), QStringLiteral("markdown"));
    for (FileTypeIcon icon : FileTypeIcon::allCases())
        QCOMPARE(FileTypeIcon::fromRawValue(icon.rawValue()), std::optional<FileTypeIcon>(icon));
    // Unlike extensions, raw values are matched with their case.
    QCOMPARE(FileTypeIcon::fromRawValue(u"Markdown"), std::nullopt);
}

void FileTypeIconTest::badgesAreDrawnInTheirOwnColours()
{
    for (FileTypeIcon icon : FileTypeIcon::allCases()) {
        for (int size : { 12, 48 }) {
            // At a ratio of 1.0 there is one pixel per point, so the loops below can run up to
            // size.
            const QImage image = FileTypeImage::pixmap(icon, size, 1.0).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Somewhere on the band the pixel is the type's own colour, whatever the foreground.
            const QColor band = FileTypeImage::bandColor(icon);
            bool found = false;
            for (int y = 0; y < size && !found; ++y)
                for (int x = 0; x < size && !found; ++x)
                    found = image.pixelColor(x, y).rgb() == band.rgb();
            // A failure prints the name and size run together, such as markdown12.
            QVERIFY2(found, qPrintable(icon.rawValue() + QString::number(size)));
        }
    }
}

QTEST_MAIN(FileTypeIconTest)
#include "tst_filetypeicon.moc"
