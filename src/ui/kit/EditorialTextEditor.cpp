/*
 * Wraps a frameless plain-text editor in a widget that paints the rounded field, its border and
 * the placeholder behind it. The inner editor is transparent so that this painting shows through,
 * and it shares font and insets with the placeholder so that typed text starts where the
 * placeholder stood. The text lives only in the inner document; typing and setText() both surface
 * through textChanged. Focus also belongs to the inner editor, and an event filter passes its
 * changes on to the border.
 */
#include "ui/kit/EditorialTextEditor.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace lectoria {

namespace {

// Used for both the layout margins and the placeholder's rectangle; text and placeholder line up
// only while the two agree.
constexpr int kPadding = 8;
// The editor's line starts this far in from its padding, as the placeholder does.
constexpr int kLineInset = 5;
constexpr qreal kCornerRadius = 6.0;

// The plain-text editor with its text set in from the sides like the placeholder.
class InsetPlainTextEdit final : public QPlainTextEdit {
public:
    explicit InsetPlainTextEdit(QWidget* parent)
        : QPlainTextEdit(parent)
    {
        // setViewportMargins() is protected in the base class, which is why a subclass is needed.
        setViewportMargins(kLineInset, 0, kLineInset, 0);
    }
};

} // namespace

EditorialTextEditor::EditorialTextEditor(const QString& placeholder, int minHeight, QWidget* parent)
    : QWidget(parent)
    , m_placeholder(placeholder)
    , m_editor(new InsetPlainTextEdit(this))
{
    setMinimumHeight(minHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFont(UiFont::system(14));

    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(UiFont::system(14));
    // The document's own default margin would push the text away from the placeholder's position.
    m_editor->document()->setDocumentMargin(0);
    // Unhinted advances, as the placeholder is drawn.
    m_editor->document()->setUseDesignMetrics(true);
    m_editor->setBackgroundVisible(false);
    m_editor->viewport()->setAutoFillBackground(false);
    m_editor->setAutoFillBackground(false);
    QPalette palette = m_editor->palette();
    // An opaque base colour would cover the placeholder painted underneath.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, Palette::ink());
    m_editor->setPalette(palette);
    // The placeholder is only painted, so assistive tools learn it from this name.
    m_editor->setAccessibleName(placeholder);
    m_editor->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);

    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // The placeholder appears and disappears with the first character.
        update();
        Q_EMIT textChanged(text());
    });
}

QSize EditorialTextEditor::sizeHint() const
{
    const QSize natural = QWidget::sizeHint();
    // The editor's preferred height is ignored: the hint is the larger of the set minimum and the
    // layout's minimum.
    return { natural.width(), std::max(minimumHeight(), minimumSizeHint().height()) };
}

QString EditorialTextEditor::text() const
{
    return m_editor->toPlainText();
}

void EditorialTextEditor::setText(const QString& text)
{
    // Setting the same text again would reset the cursor and undo history and emit textChanged,
    // which could loop with a listener that writes the text back.
    if (text == this->text())
        return;
    m_editor->setPlainText(text);
}

bool EditorialTextEditor::isFocused() const
{
    return m_editor->hasFocus();
}

bool EditorialTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    // The border colour depends on the editor's focus, which this widget gets no focus events for.
    // The event is only observed and still reaches the editor.
    if (watched == m_editor && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void EditorialTextEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-wide outline within the edge pixels; on the edge itself,
    // half of it would be clipped.
    const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius);
    painter.fillPath(shape, Palette::white());
    painter.setPen(QPen(isFocused() ? Palette::ink() : Palette::hairline(), 1.0));
    painter.drawPath(shape);

    // Tests the document itself, so even a single space hides the placeholder.
    if (m_editor->document()->isEmpty() && !m_placeholder.isEmpty()) {
        painter.setFont(m_editor->font());
        painter.setPen(Palette::mutedInk());
        // In a 200 × 100 widget this starts at (13, 8) and measures 174 × 84.
        const QRect area = rect().adjusted(kPadding + kLineInset, kPadding, -(kPadding + kLineInset), -kPadding);
        painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
    }
}

} // namespace lectoria
