// The readers' selections as other applications on the X display see them: a finished selection is
// the primary selection (what a middle click pastes elsewhere), Ctrl+C fills the clipboard, and a
// plain click leaves both alone.
#include "PDFReaderFixture.h"

#include "ui/readers/ReaderPDFView.h"
#include "ui/readers/ReaderTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

QString primary()
{
    return QApplication::clipboard()->text(QClipboard::Selection);
}

ReaderStyle testStyle()
{
    ReaderStyle style;
    style.font = QFont(QStringLiteral("DejaVu Sans"));
    style.font.setPixelSize(16);
    style.textColor = Qt::black;
    style.insets = QSizeF(20, 10);
    return style;
}

} // namespace

// initTestCase runs first, and its skip leaves out the whole class. Both tests plant a marker text
// in the selection first, so that an untouched selection can be told from one the reader has set.
class ReaderSelectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The primary selection is an X11 idea. On another platform plugin, the offscreen one for
        // example, Qt has nowhere to keep it, so the tests could not tell anything there.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X11 display (run inside scripts/test-session.sh).");
        QVERIFY(QApplication::clipboard()->supportsSelection());
    }

    void textReader()
    {
        ReaderTextView view;
        view.setStyle(testStyle());
        const QString text = QStringLiteral("Rivers run\nto the sea");
        view.setText(text);
        view.resize(500, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Mouse events take viewport coordinates while the surface answers in document
        // coordinates, so each character box is mapped before its centre is taken.
        auto centre = [&](qint64 offset) {
            return view.documentToViewport(view.surface().rectForCharacterRange({ offset, offset + 1 }))
                .center()
                .toPoint();
        };
        QApplication::clipboard()->setText(QStringLiteral("from elsewhere"), QClipboard::Selection);

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(2));
        QCOMPARE(primary(), QStringLiteral("from elsewhere"));

        // Offsets 11 to 14 are "to t". The drag ends on the centre of character 15, the h, which
        // stays outside the selection.
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, centre(11));
        QTest::mouseMove(view.viewport(), centre(15));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(15));
        QTRY_COMPARE(primary(), QStringLiteral("to t"));

        // The release is sent separately, because a selection becomes primary only once it is
        // finished. QTRY_COMPARE then polls, as the text may arrive a little later.
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centre(2));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(2));
        QTRY_COMPARE(primary(), QStringLiteral("Rivers"));

        // Select All is a finished selection too; Copy fills the clipboard and leaves the primary.
        QApplication::clipboard()->setText(QStringLiteral("copied before"));
        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        QTRY_COMPARE(primary(), text);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("copied before"));
        // This click drops the Select All selection, so that the double click starts from nothing.
        // Offset 13 is the space before "the", and the word after it is expected.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centre(2));
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, centre(13));
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, centre(13));
        QTRY_COMPARE(primary(), QStringLiteral("the"));
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("the"));
        QCOMPARE(primary(), QStringLiteral("the"));
    }

    // Select All over pages whose words are not read yet: the primary selection follows once the
    // reader has read them.
    void pdfReader()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("river.pdf"));
        writeFixturePDF(path,
            { FixturePage({ { QStringLiteral("Morning light"), 60, 60 } }), FixturePage(proseLines(3)),
                FixturePage(proseLines(3, 60, 1)) });
        ReaderPDFView view;
        view.resize(500, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setDocument(path);
        // Select All needs the pages to be in place. Their words may still be unread at this
        // point, which is the case under test.
        QTRY_VERIFY(view.isLaidOut());
        QApplication::clipboard()->setText(QStringLiteral("from elsewhere"), QClipboard::Selection);

        QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
        // Any change from the marker ends the wait. The selection must therefore arrive whole in
        // one go, since the checks below read it just once.
        QTRY_VERIFY_WITH_TIMEOUT(primary() != QStringLiteral("from elsewhere"), 20000);
        const QString all = primary();
        QVERIFY2(all.startsWith(QStringLiteral("Morning light")), qPrintable(all.left(40)));
        QVERIFY2(all.endsWith(QStringLiteral("coal and timber.")), qPrintable(all.right(40)));
        // The first and last words would not show a gap between them. A word that occurs twice
        // across the whole selection helps to show a prose page that was dropped or taken twice.
        QCOMPARE(all.count(QStringLiteral("towpath")), 2);
    }
};

QTEST_MAIN(ReaderSelectionTest)
#include "tst_readerselection_x11.moc"
