/*
 * Checks a text editor with a placeholder and a border that follows the focus, by its pixels and
 * by simulated input. One helper renders the widget into a transparent image, another counts
 * pixels near the muted ink to tell whether the placeholder is drawn. Cases that type or move the
 * focus first show the window and wait until it is exposed.
 */
#include "ui/kit/EditorialTextEditor.h"
#include "ui/kit/Palette.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QTest>

using namespace lectoria;

namespace {

QImage rendered(QWidget& widget)
{
    // Starts transparent and leaves out the window background, so a pixel the widget does not
    // paint reads as red 0 and alpha 0.
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// How many pixels of the placeholder's words (past where a first typed letter goes) are drawn in
// (nearly) the muted ink.
int mutedPixels(const QImage& image)
{
    // The scanned area is fixed, x from 40 to 199 and y from 8 to 29, so the image has to be at
    // least 200 × 30.
    int count = 0;
    for (int y = 8; y < 30; ++y)
        for (int x = 40; x < 200; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The margin of 30 lets in softened edges of the letters; the limit on red keeps light
            // background pixels out.
            if (qAbs(pixel.red() - Palette::mutedInk().red()) < 30
                && qAbs(pixel.blue() - Palette::mutedInk().blue()) < 30 && pixel.red() < 220)
                ++count;
        }
    return count;
}

} // namespace

class EditorialTextEditorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholderOnlyWhileEmpty();
    void clicksOnThePlaceholderReachTheEditor();
    void borderTurnsInkWhileFocused();
};

void EditorialTextEditorTest::placeholderOnlyWhileEmpty()
{
    EditorialTextEditor editor(QStringLiteral("Paste or type anything you want to hear…"), 160);
    editor.resize(400, 160);
    QCOMPARE(editor.minimumHeight(), 160);
    // render() also works on a widget that has not been shown yet.
    QVERIFY(mutedPixels(rendered(editor)) > 20);

    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QSignalSpy changed(&editor, &EditorialTextEditor::textChanged);
    editor.editor()->setFocus();
    QTest::keyClick(editor.editor(), Qt::Key_H);
    QCOMPARE(editor.text(), QStringLiteral("h"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("h"));
    QCOMPARE(mutedPixels(rendered(editor)), 0);

    editor.setText(QString());
    // Emptying the text from code brings the placeholder back, so it depends on the text and not
    // on key presses.
    QVERIFY(mutedPixels(rendered(editor)) > 20);
}

void EditorialTextEditorTest::clicksOnThePlaceholderReachTheEditor()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    auto* editor = new EditorialTextEditor(QStringLiteral("Tell us what happened…"), 120);
    // Adding them to the layout makes both widgets children of the window, which then deletes
    // them.
    layout->addWidget(other);
    layout->addWidget(editor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The focus is put elsewhere first; if the editor had it already, the click would prove
    // nothing.
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());

    // A click right on the placeholder's words.
    QWidget* target = editor->childAt(QPoint(20, 14));
    QVERIFY(target);
    // mouseClick delivers to the widget it is given, so the child under the point is looked up
    // first and the point mapped into its coordinates. A placeholder that kept the click for
    // itself would leave the editor without focus.
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(editor, QPoint(20, 14)));
    QTRY_VERIFY(editor->isFocused());
    QTest::keyClicks(editor->editor(), QStringLiteral("It froze"));
    QCOMPARE(editor->text(), QStringLiteral("It froze"));
}

void EditorialTextEditorTest::borderTurnsInkWhileFocused()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    auto* editor = new EditorialTextEditor(QString(), 80);
    layout->addWidget(other);
    layout->addWidget(editor);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Halfway down the left edge the sample is clear of the corners.
    const int middle = editor->height() / 2;

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // An unpainted pixel would read as 0, so this also proves that a border is drawn without
    // focus.
    QVERIFY(rendered(*editor).pixelColor(0, middle).red() > 200); // hairline
    editor->editor()->setFocus();
    QTRY_VERIFY(editor->isFocused());
    QVERIFY(rendered(*editor).pixelColor(0, middle).red() < 80); // ink
}

QTEST_MAIN(EditorialTextEditorTest)
#include "tst_editorialtexteditor.moc"
