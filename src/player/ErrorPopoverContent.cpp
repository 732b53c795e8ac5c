/*
 * Builds the body of the error bubble from two wrapping labels on a dark rounded plate. The
 * constructor and setMessage both end in fitText, which picks one width for the two labels, fixes
 * their heights to the wrapped text and then resizes the widget. Whoever places the widget has to
 * read its size after that, since a new message can change it.
 */
#include "player/ErrorPopoverContent.h"

#include "ui/kit/ContinuousShape.h"
#include "ui/kit/UiFont.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace lectoria {

namespace {

constexpr qreal kCornerRadius = 8;

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text keeps Qt from reading markup in a message as rich text, so characters such as "<"
    // are shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setText(text);
    return label;
}

// The widest line a text takes when nothing wraps it.
int naturalWidth(const QLabel& label)
{
    const QFontMetrics metrics(label.font());
    int widest = 0;
    // Explicit line breaks are measured line by line: "ab\nabcd" is as wide as "abcd", not as both
    // together.
    for (const QString& line : label.text().split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // One spare pixel, so that a line that exactly fits does not wrap.
    return widest + 1;
}

} // namespace

ErrorPopoverContent::ErrorPopoverContent(const QString& message, QWidget* parent)
    : QWidget(parent)
    , m_message(makeLabel(message, UiFont::system(12, FontWeight::medium), QColor::fromRgbF(1, 1, 1, 0.92), this))
    , m_hint(makeLabel(QStringLiteral("Click to dismiss."), UiFont::system(11), QColor::fromRgbF(1, 1, 1, 0.6), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    layout->addWidget(m_message);
    layout->addWidget(m_hint);
    // The layout holds the widget at its size hint, so the size comes from the labels alone.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    fitText();
}

QString ErrorPopoverContent::message() const
{
    return m_message->text();
}

void ErrorPopoverContent::setMessage(const QString& message)
{
    if (m_message->text() == message)
        return;
    m_message->setText(message);
    fitText();
}

// Natural widths of 400 and 95 give a column of 260, and 40 and 95 give 95, so a short message is
// still as wide as the hint.
void ErrorPopoverContent::fitText()
{
    // As wide as the longer text needs, at most the column; the heights follow from the wrapping.
    const int column = std::min(maximumTextWidth, std::max(naturalWidth(*m_message), naturalWidth(*m_hint)));
    for (QLabel* label : { m_message, m_hint }) {
        // A label's height for a width never drops below its minimum: free it first.
        label->setMinimumSize(0, 0);
        label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        label->setFixedWidth(column);
        label->setFixedHeight(label->heightForWidth(column));
    }
    // Drops the cached size hints and lays out at once, so that adjustSize already works with the
    // new label sizes.
    layout()->invalidate();
    layout()->activate();
    adjustSize();
}

void ErrorPopoverContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(QRectF(rect()), kCornerRadius), QColor::fromRgbF(0, 0, 0, 0.86));
}

} // namespace lectoria
