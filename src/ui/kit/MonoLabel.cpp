#include "ui/kit/MonoLabel.h"

#include "ui/kit/UiFont.h"

namespace lectoria {

MonoLabel::MonoLabel(const QString& text, const QColor& color, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFont(UiFont::tracked(UiFont::monospaced(11), 0.55));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setColor(color);
    setText(text);
}

void MonoLabel::setText(const QString& text)
{
    // Line breaks would make a second line.
    QString single = text.toUpper();
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    single.replace(QChar(QChar::LineSeparator), QLatin1Char(' '));
    single.replace(QChar(QChar::ParagraphSeparator), QLatin1Char(' '));
    QLabel::setText(single);
    // Screen readers get the words as written, not spelled out in capitals.
    setAccessibleName(text);
}

void MonoLabel::setColor(const QColor& color)
{
    m_color = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, color);
    setPalette(palette);
}

} // namespace lectoria
