/*
 * Builds the screen for bringing in text and runs its three actions. The constructor lays out an
 * optional error strip above a scrolling column with two option cards, the paste editor and the
 * shortcut hint. Each button calls a plain method that detaches a coroutine; the coroutine awaits
 * the matching callback in AddScreenActions, may call showLibrary, and emits actionFinished if the
 * screen still exists. The editor's text decides whether the add button is enabled, and a
 * GlobalShortcutTrigger supplies the keys in the hint.
 */
#include "mainwindow/screens/AddScreen.h"

#include "base/async/Coroutines.h"
#include "mainwindow/screens/ScreenParts.h"
#include "ui/kit/EditorialTextEditor.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/KeyCapRow.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ScrollIndicators.h"
#include "ui/kit/UiFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lectoria {

namespace {

// A filled box with a square hairline outline.
class OutlinedBox : public QWidget {
public:
    explicit OutlinedBox(const QColor& fill)
        : m_fill(fill)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_fill);
        painter.setPen(QPen(Palette::hairline(), 1));
        // A pen 1 wide is centred on its path, so the half-point inset keeps the whole line inside
        // the box: at a width of 100 the path runs from 0.5 to 99.5 and the line fills the
        // outermost points.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor m_fill;
};

// The content column: at most 760 wide, kept at the left edge of a wider window.
class Column : public QWidget {
public:
    // A layout gives an aligned widget no more than its size hint, so the hint has to name the
    // full 760 for the column to reach it. In a narrower window the column shrinks with the space.
    QSize sizeHint() const override { return { AddScreen::kMaximumColumnWidth, QWidget::sizeHint().height() }; }
};

} // namespace

AddScreen::AddScreen(AddScreenActions actions, QWidget* errorStrip, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setAccessibleName(tr("Add to library"));
    // The main window is light whatever the desktop's theme.
    setPalette(Palette::qtPalette(ColorScheme::light));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (errorStrip)
        outer->addWidget(errorStrip);

    auto* scroll = m_scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the holder follow the viewport's width, so that the texts wrap; there is no horizontal
    // scroll bar to reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    useScrollIndicators(scroll, ColorScheme::light);
    outer->addWidget(scroll, 1);

    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    m_column = new Column;
    m_column->setMaximumWidth(kMaximumColumnWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    holderRow->addWidget(m_column, 1, Qt::AlignLeft | Qt::AlignTop);
    holderRow->addStretch(0);
    scroll->setWidget(holder);

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);
    column->addWidget(new MonoLabel(tr("Add to library"), Palette::secondaryInk()));
    column->addSpacing(10);
    const QFont headingFont = UiFont::tracked(UiFont::system(32, FontWeight::light), -0.8);
    auto* heading = new QLabel;
    heading->setFont(headingFont);
    heading->setWordWrap(true);
    heading->setTextFormat(Qt::RichText);
    const QString first = tr("Bring something to read.");
    const QString second = tr(" Lectoria reads it aloud.");
    // One label in two colours, so that both sentences wrap as a single paragraph. The
    // translations are escaped, because a < or & in them would otherwise be read as markup.
    heading->setText(
        QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3\">%4</span>")
            .arg(Palette::ink().name(), first.toHtmlEscaped(), Palette::mutedInk().name(), second.toHtmlEscaped()));
    // The same words without the markup.
    heading->setAccessibleName(first + second);
    column->addWidget(heading);

    column->addSpacing(28);
    auto* cards = new QHBoxLayout;
    cards->setSpacing(16);
    auto optionCard
        = [](const QString& label, const QString& title, const QString& description, const QString& buttonText) {
              auto* card = new OutlinedBox(Palette::white());
              card->setMinimumHeight(170);
              // With the width hint ignored, the equal stretch factors alone divide the row, so a
              // longer title or button text does not widen its card.
              card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
              auto* stack = new QVBoxLayout(card);
              stack->setContentsMargins(20, 20, 20, 20);
              stack->setSpacing(8);
              stack->addWidget(new MonoLabel(label, Palette::secondaryInk()));
              stack->addSpacing(2);
              stack->addWidget(textLabel(title, UiFont::system(17), Palette::ink(), true));
              stack->addWidget(textLabel(description, UiFont::system(13), Palette::secondaryInk(), true));
              stack->addSpacing(12);
              stack->addStretch(1);
              auto* button = new InkButton(buttonText, OutlineButtonStyle { InkButtonSize::regular });
              button->setAccessibleName(buttonText);
              stack->addWidget(button, 0, Qt::AlignLeft);
              return std::pair { card, button };
          };
    auto [clipboardCard, readClipboardButton] = optionCard(
        tr("Clipboard"), tr("Read what you copied"), tr("Adds the text on your clipboard."), tr("Read clipboard"));
    auto [documentCard, chooseButton] = optionCard(QStringLiteral("PDF · Word · EPUB · TXT · RTF · HTML"),
        tr("Open a document"), tr("Or drop files anywhere on this window."), tr("Choose files…"));
    connect(readClipboardButton, &QPushButton::clicked, this, &AddScreen::readClipboard);
    connect(chooseButton, &QPushButton::clicked, this, &AddScreen::chooseFiles);
    cards->addWidget(clipboardCard, 1, Qt::AlignTop);
    cards->addWidget(documentCard, 1, Qt::AlignTop);
    column->addLayout(cards);

    column->addSpacing(16);
    auto* pasteCard = new OutlinedBox(Palette::paper());
    auto* paste = new QVBoxLayout(pasteCard);
    paste->setContentsMargins(20, 20, 20, 20);
    paste->setSpacing(12);
    paste->addWidget(new MonoLabel(tr("Paste text"), Palette::secondaryInk()));
    m_editor = namedTextEditor(tr("Paste or type anything you want to hear…"), 160, tr("Paste text"));
    paste->addWidget(m_editor);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_add = new InkButton(tr("Add to library"), InkButtonStyle { InkButtonSize::regular });
    m_add->setAccessibleName(tr("Add to library"));
    m_add->setToolTip(tr("Add to library (Ctrl+Return)"));
    connect(m_add, &QPushButton::clicked, this, &AddScreen::addPastedText);
    buttonRow->addWidget(m_add);
    paste->addLayout(buttonRow);
    column->addWidget(pasteCard);
    connect(m_editor, &EditorialTextEditor::textChanged, this, &AddScreen::syncAddButton);
    // The shortcuts go through the button, so they do nothing while it is disabled.
    addSubmitShortcuts(this, m_add);

    column->addSpacing(16);
    auto* hint = new QHBoxLayout;
    hint->setSpacing(8);
    hint->addWidget(new MonoLabel(tr("From any app"), Palette::secondaryInk()));
    hint->addSpacing(4);
    hint->addWidget(textLabel(tr("Select text and press"), UiFont::system(13), Palette::secondaryInk(), false));
    m_shortcutKeys = new KeyCapRow(globalShortcutKeys(), hint->spacing());
    hint->addWidget(m_shortcutKeys);
    hint->addWidget(textLabel(tr("to read it and save it here."), UiFont::system(13), Palette::secondaryInk(), false));
    hint->addStretch();
    column->addLayout(hint);
    column->addStretch(1);

    // No textChanged has arrived yet; this gives the button its first state, disabled for an empty
    // editor.
    syncAddButton();
}

void AddScreen::setBottomContentMargin(int margin)
{
    // The margin belongs to the layout inside the scroll area, so the viewport keeps its height
    // and only the scrolled content grows longer.
    m_scroll->widget()->layout()->setContentsMargins(0, 0, 0, margin);
}

void AddScreen::setShortcutTrigger(GlobalShortcutTrigger trigger)
{
    // The old trigger must stop calling before it is replaced; otherwise both would drive the key
    // caps.
    disconnect(m_shortcutTriggerObservation);
    m_shortcutTrigger = std::move(trigger);
    m_shortcutTriggerObservation = m_shortcutTrigger.follow(this, [this] { syncShortcutKeys(); });
    // Shows the new trigger's keys at once instead of waiting for a change.
    syncShortcutKeys();
}

void AddScreen::syncShortcutKeys()
{
    m_shortcutKeys->setKeys(m_shortcutTrigger.keys());
}

QStringList AddScreen::shortcutKeyLabels() const
{
    return m_shortcutKeys->keys();
}

void AddScreen::syncAddButton()
{
    // Text made up of spaces and line breaks only counts as empty.
    m_add->setEnabled(!m_editor->text().trimmed().isEmpty());
}

// An action that ends at once may already have switched to the library, deleting this screen,
// by the time it is detached: the tasks are detached under the class's name, not the screen.

void AddScreen::readClipboard()
{
    detach(runReadClipboard(), staticMetaObject.className());
}

void AddScreen::chooseFiles()
{
    detach(runChooseFiles(), staticMetaObject.className());
}

void AddScreen::addPastedText()
{
    // Repeats the button's condition, because this method is public and can be called without the
    // button.
    if (m_editor->text().trimmed().isEmpty())
        return;
    // Sent exactly as typed; only the button's condition trims.
    detach(runAddPastedText(m_editor->text()), staticMetaObject.className());
}

// Each action works on a copy of the actions: a switch of section deletes this screen, the switch
// to the library that ends a successful action too, and the action still has to finish its work.

QCoro::Task<void> AddScreen::runReadClipboard()
{
    // Taken before the first co_await, while the screen is sure to exist. After each suspension,
    // members may be touched only once this pointer has been checked.
    QPointer<AddScreen> self(this);
    const AddScreenActions actions = m_actions;
    // On false the screen stays as it is, and the action still counts as finished.
    const bool opened = co_await actions.readClipboard();
    if (opened)
        actions.showLibrary();
    // Checked after showLibrary, which may just have deleted the screen.
    if (self)
        Q_EMIT actionFinished();
}

QCoro::Task<void> AddScreen::runChooseFiles()
{
    QPointer<AddScreen> self(this);
    const AddScreenActions actions = m_actions;
    QList<QUrl> urls = co_await actions.chooseDocuments();
    // No files were chosen, so the section does not change.
    if (urls.isEmpty()) {
        if (self)
            Q_EMIT actionFinished();
        co_return;
    }
    // The library shows before the first import.
    actions.showLibrary();
    // The result is not used: the library is already showing, whether or not the import succeeds.
    co_await actions.openDocuments(std::move(urls));
    if (self)
        Q_EMIT actionFinished();
}

// The text is passed by value, so the coroutine holds its own copy and does not depend on the
// editor once it has been suspended.
QCoro::Task<void> AddScreen::runAddPastedText(QString text)
{
    QPointer<AddScreen> self(this);
    const AddScreenActions actions = m_actions;
    const bool opened = co_await actions.readPastedText(std::move(text));
    if (opened) {
        // Cleared only on success, so a failed import leaves the text in place for another try.
        // This comes before showLibrary, which may delete the editor.
        if (self)
            m_editor->setText(QString());
        actions.showLibrary();
    }
    if (self)
        Q_EMIT actionFinished();
}

} // namespace lectoria
