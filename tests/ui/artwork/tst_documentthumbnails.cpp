/*
 * Checks how thumbnails of document files are keyed, cached and shown. A counting renderer is
 * shared with the cache under test, so a case tells a cache hit from a new drawing by the number
 * of calls. The first cases drive the cache directly and run each request to its end before the
 * next; the last two put a view widget on top and wait for its imageLoaded signal. Each case that
 * draws builds its own renderer and cache, so no count carries over to another.
 */
#include "CountingRenderer.h"
#include "TaskRunner.h"
#include "ui/artwork/DocumentThumbnail.h"
#include "ui/artwork/DocumentThumbnails.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace lectoria;
using namespace lectoria::test;

namespace {

QUrl fileURL(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

class DocumentThumbnailsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keys_data();
    void keys();
    void aHitDrawsNothingTwice();
    void aFailureIsTriedAgain();
    void drawsAtTheDisplaysResolutionOffTheGuiThread();
    void noFileNoDrawing();
    void viewKeepsThePreviousImageUntilTheNewAnswer();
    void viewAsksOnlyOnceShown();
};

void DocumentThumbnailsTest::keys_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("key"); // empty: none
    QTest::newRow("row on a 2× display") << 30.0 << 40.0 << 2.0 << "/lib/pdfs/A.pdf|30x40@2.0";
    QTest::newRow("fractions truncated") << 30.9 << 40.99 << 1.0 << "/lib/pdfs/A.pdf|30x40@1.0";
    QTest::newRow("scale with a fraction") << 30.0 << 40.0 << 1.5 << "/lib/pdfs/A.pdf|30x40@1.5";
    // In doubles 0.1 + 0.2 is not 0.3. The key prints the shortest digits that read back as the
    // same double, so two scales that differ do not share a key.
    QTest::newRow("shortest round trip") << 30.0 << 40.0 << 0.1 + 0.2 << "/lib/pdfs/A.pdf|30x40@0.30000000000000004";
    // Rounding down would give -1 here; cutting off the fraction gives 0, and that still makes a
    // key.
    QTest::newRow("toward zero") << -0.5 << 40.0 << 2.0 << "/lib/pdfs/A.pdf|0x40@2.0";
    // This row and the next two have no key. In C++ the conversion of NaN or 1e12 to a 32-bit int
    // is undefined, so such values have to be turned away before the fraction is cut off.
    QTest::newRow("not a number") << nan << 40.0 << 2.0 << "";
    QTest::newRow("infinite scale") << 30.0 << 40.0 << infinity << "";
    QTest::newRow("beyond an int") << 1e12 << 40.0 << 2.0 << "";
}

void DocumentThumbnailsTest::keys()
{
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, scale);
    QFETCH(QString, key);
    const std::optional<QString> made
        = DocumentThumbnails::cacheKey(QStringLiteral("/lib/pdfs/A.pdf"), width, height, scale);
    QCOMPARE(made.value_or(QString()), key);
    // value_or turns a missing key into an empty string, so the line above cannot tell the two
    // apart; this one can.
    QCOMPARE(made.has_value(), !key.isEmpty());
}

void DocumentThumbnailsTest::aHitDrawsNothingTwice()
{
    auto renderer = std::make_shared<CountingRenderer>();
    DocumentThumbnails thumbnails(renderer);
    const QUrl url = fileURL(QStringLiteral("/lib/pdfs/A.pdf"));
    // QImage::cacheKey stays the same while copies share one pixel buffer. Equal keys below
    // therefore mean that the stored image came back, not an equal one drawn anew.
    const std::optional<QImage> first = run(thumbnails.thumbnail(url, 30, 40, 2));
    QVERIFY(first);
    QCOMPARE(renderer->calls.load(), 1);
    // The row and the player card, both 30 × 40 on one display; 30.9 points wide is the same entry.
    QCOMPARE(run(thumbnails.thumbnail(url, 30, 40, 2))->cacheKey(), first->cacheKey());
    QVERIFY(run(thumbnails.thumbnail(url, 30.9, 40, 2)));
    QCOMPARE(renderer->calls.load(), 1);
    // Another scale or size is another entry.
    QVERIFY(run(thumbnails.thumbnail(url, 30, 40, 1)));
    QVERIFY(run(thumbnails.thumbnail(url, 31, 40, 2)));
    // One drawing from the start, one for scale 1 and one for width 31.
    QCOMPARE(renderer->calls.load(), 3);
}

void DocumentThumbnailsTest::aFailureIsTriedAgain()
{
    auto renderer = std::make_shared<CountingRenderer>();
    DocumentThumbnails thumbnails(renderer);
    const QString path = QStringLiteral("/lib/documents/B.docx");
    renderer->setFailing(path, true);
    QVERIFY(!run(thumbnails.thumbnail(fileURL(path), 30, 40, 2)));
    QVERIFY(!run(thumbnails.thumbnail(fileURL(path), 30, 40, 2)));
    // Two requests, two drawings: a failure leaves nothing behind that would answer the second
    // one.
    QCOMPARE(renderer->calls.load(), 2);
    // The key can be dereferenced without a check because 30, 40 and 2 are finite and in range.
    QVERIFY(!thumbnails.cachedImage(*DocumentThumbnails::cacheKey(path, 30, 40, 2)));
    // Once it can be drawn it is kept.
    renderer->setFailing(path, false);
    QVERIFY(run(thumbnails.thumbnail(fileURL(path), 30, 40, 2)));
    QVERIFY(run(thumbnails.thumbnail(fileURL(path), 30, 40, 2)));
    // Two failures and one success; the fourth request is a hit.
    QCOMPARE(renderer->calls.load(), 3);
}

void DocumentThumbnailsTest::drawsAtTheDisplaysResolutionOffTheGuiThread()
{
    auto renderer = std::make_shared<CountingRenderer>();
    DocumentThumbnails thumbnails(renderer);
    // 30.5 × 2 gives 61 pixels. The truncated width used in the key would give 60.
    const std::optional<QImage> image = run(thumbnails.thumbnail(fileURL(QStringLiteral("/x.pdf")), 30.5, 40, 2));
    QVERIFY(image);
    // The exact size asked for (not truncated) at the display's scale.
    QCOMPARE(image->size(), QSize(61, 80));
    QCOMPARE(image->devicePixelRatio(), 2.0);
    QVERIFY(!renderer->onGuiThread.load());
}

void DocumentThumbnailsTest::noFileNoDrawing()
{
    auto renderer = std::make_shared<CountingRenderer>();
    DocumentThumbnails thumbnails(renderer);
    QVERIFY(!run(thumbnails.thumbnail(std::nullopt, 30, 40, 2)));
    QVERIFY(!run(thumbnails.thumbnail(QUrl(QStringLiteral("https://example.invalid/a.pdf")), 30, 40, 2)));
    // A width that truncates to zero still gets a key in the table above, so it is the request
    // that turns a zero width away, not the key.
    QVERIFY(!run(thumbnails.thumbnail(fileURL(QStringLiteral("/x.pdf")), 0, 40, 2)));
    QCOMPARE(renderer->calls.load(), 0);
}

void DocumentThumbnailsTest::viewKeepsThePreviousImageUntilTheNewAnswer()
{
    auto renderer = std::make_shared<CountingRenderer>();
    DocumentThumbnails thumbnails(renderer);
    auto* placeholder = new QWidget;
    placeholder->setFixedSize(26, 26);
    DocumentThumbnail view(thumbnails, fileURL(QStringLiteral("/a.pdf")), QSizeF(30, 40), placeholder);
    // The spy has to exist before show(), because showing the view is what starts the first
    // request.
    QSignalSpy loaded(&view, &DocumentThumbnail::imageLoaded);
    view.show();
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(view.image());
    // isHidden reads the widget's own state and not that of its parents, so it tells what the view
    // did to the placeholder.
    QVERIFY(placeholder->isHidden());
    const qint64 firstImage = view.image()->cacheKey();

    // The next file is slow: the first image stays meanwhile.
    renderer->hold(QStringLiteral("/b.pdf"));
    view.setURL(fileURL(QStringLiteral("/b.pdf")));
    // The count goes up before the held drawing ends, so reaching 2 means that the request is
    // under way and has not been answered.
    QTRY_COMPARE(renderer->calls.load(), 2);
    // Runs what is queued, so a view that dropped its image early would be caught by the next
    // line.
    QCoreApplication::processEvents();
    QCOMPARE(view.image()->cacheKey(), firstImage);
    renderer->release();
    QTRY_COMPARE(loaded.size(), 2);
    QVERIFY(view.image()->cacheKey() != firstImage);

    // A file that cannot be drawn: no image, the placeholder shows.
    renderer->setFailing(QStringLiteral("/c.pdf"), true);
    view.setURL(fileURL(QStringLiteral("/c.pdf")));
    // The signal also comes when the drawing failed; without it this wait would run out.
    QTRY_COMPARE(loaded.size(), 3);
    QVERIFY(!view.image());
    QVERIFY(!placeholder->isHidden());
}

void DocumentThumbnailsTest::viewAsksOnlyOnceShown()
{
    auto renderer = std::make_shared<CountingRenderer>();
    DocumentThumbnails thumbnails(renderer);
    // A file already drawn is answered from the cache, without drawing again.
    QVERIFY(run(thumbnails.thumbnail(fileURL(QStringLiteral("/a.pdf")), 30, 40, 1)));
    DocumentThumbnail view(thumbnails, fileURL(QStringLiteral("/a.pdf")), QSizeF(30, 40), nullptr);
    // If either change of URL started a request while the view is hidden, /b.pdf would raise the
    // count to 2.
    view.setURL(fileURL(QStringLiteral("/b.pdf")));
    view.setURL(fileURL(QStringLiteral("/a.pdf")));
    QCoreApplication::processEvents();
    QCOMPARE(renderer->calls.load(), 1);
    QVERIFY(!view.image());
    QSignalSpy loaded(&view, &DocumentThumbnail::imageLoaded);
    view.show();
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(view.image());
    // The stored image was drawn for scale 1. On a display of ratio 1 the view finds it and the
    // count stays at 1; on one of ratio 2 the key differs and one more drawing is needed.
    QCOMPARE(renderer->calls.load(), view.devicePixelRatioF() == 1.0 ? 1 : 2);
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here at
// the end, after the definition.
QTEST_MAIN(DocumentThumbnailsTest)
#include "tst_documentthumbnails.moc"
