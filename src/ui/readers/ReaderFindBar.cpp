/*
 * Puts a search field, a status label, two arrow buttons and a Done button in one row and turns
 * what the user does there into signals. Typing, Return, Escape and the buttons end in a signal,
 * and no search runs here. The owner answers with setMatchStatus, which writes the status and
 * enables or disables the arrows. Keys typed in the field go through the event filter first, while
 * keyPressEvent takes those that reach the bar itself.
 */
#include "ui/readers/ReaderFindBar.h"

#include "base/AppIcon.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace lectoria {

ReaderFindBar::ReaderFindBar(QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit(this))
    , m_status(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_done(new QPushButton(QStringLiteral("Done"), this))
{
    setAccessibleName(QStringLiteral("Find"));
    m_field->setPlaceholderText(QStringLiteral("Search"));
    m_field->setAccessibleName(QStringLiteral("Search"));
    m_field->setClearButtonEnabled(true);
    m_field->setFont(UiFont::system(13));
    m_field->addAction(IconImage::qIcon(AppIcon::search, Palette::secondaryInk()), QLineEdit::LeadingPosition);
    // The field has the keyboard focus while typing, so the bar must see its keys first to take
    // Escape and Shift+Return.
    m_field->installEventFilter(this);
    m_status->setFont(UiFont::system(12));
    m_status->setTextFormat(Qt::PlainText);
    // Reserves room so that the field keeps its width while the status changes between short
    // texts.
    m_status->setMinimumWidth(72);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setAccessibleName(QStringLiteral("Previous"));
    m_previous->setToolTip(QStringLiteral("Previous"));
    m_previous->setAutoRaise(true);
    m_next->setArrowType(Qt::RightArrow);
    m_next->setAccessibleName(QStringLiteral("Next"));
    m_next->setToolTip(QStringLiteral("Next"));
    m_next->setAutoRaise(true);
    m_done->setAccessibleName(QStringLiteral("Done"));
    m_done->setFont(UiFont::system(12, FontWeight::medium));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    row->addWidget(m_field, 1);
    row->addWidget(m_status);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addWidget(m_done);

    // textChanged also fires for changes made by code, so setSearchText with a different text
    // starts a search just as typing does.
    connect(m_field, &QLineEdit::textChanged, this, &ReaderFindBar::searchTextChanged);
    connect(m_field, &QLineEdit::returnPressed, this, &ReaderFindBar::nextRequested);
    connect(m_previous, &QToolButton::clicked, this, &ReaderFindBar::previousRequested);
    connect(m_next, &QToolButton::clicked, this, &ReaderFindBar::nextRequested);
    connect(m_done, &QPushButton::clicked, this, &ReaderFindBar::closeRequested);
}

QString ReaderFindBar::searchText() const
{
    return m_field->text();
}

void ReaderFindBar::setSearchText(const QString& text)
{
    m_field->setText(text);
}

void ReaderFindBar::focusField()
{
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void ReaderFindBar::setMatchStatus(int current, int total)
{
    // The empty field is tested first, so clearing the search shows no status instead of "Not
    // found". Otherwise current 3 and total 12 give "3 of 12".
    if (m_field->text().isEmpty())
        m_status->clear();
    else if (total == 0)
        m_status->setText(QStringLiteral("Not found"));
    else
        m_status->setText(QStringLiteral("%1 of %2").arg(current).arg(total));
    m_previous->setEnabled(total > 0);
    m_next->setEnabled(total > 0);
}

QString ReaderFindBar::statusText() const
{
    return m_status->text();
}

void ReaderFindBar::setScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    update();
}

void ReaderFindBar::keyPressEvent(QKeyEvent* event)
{
    // Reached when the bar has the focus, or when a focused child leaves Escape unhandled.
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ReaderFindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            Q_EMIT closeRequested();
            return true;
        }
        // Key_Enter is the keypad's key. Returning true keeps the event from the field, which
        // would otherwise emit returnPressed and so ask for the next match too. Return without
        // Shift passes through to do just that.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() & Qt::ShiftModifier) {
            Q_EMIT previousRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ReaderFindBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool dark = m_scheme == ColorScheme::dark;
    painter.fillRect(rect(), dark ? QColor(255, 255, 255, 20) : Palette::wash());
    // Drawn after the wash, as a line one unit high along the bottom edge.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), dark ? QColor(255, 255, 255, 31) : Palette::hairline());
}

} // namespace lectoria
