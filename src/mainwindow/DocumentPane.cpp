/*
 * Puts the open reading's header above the reading area and keeps both in step with the
 * application. DocumentPane::sync hands the current item to DocumentHeader, which breaks the title
 * into lines for its width and passes them to DocumentTitleLabel. What the reader needs goes
 * through readerOptions, which is built anew when the settings, the pages preference or the find
 * request changes. A find request passes through findRequestChanged first, since that may change
 * the preference readerOptions reads. The options also carry makeEmptyState, whose shortcut hint
 * setShortcutTrigger keeps current.
 */
#include "mainwindow/DocumentPane.h"

#include "app/AppState.h"
#include "app/DesktopReaderFontFamily.h"
#include "app/WindowManager.h"
#include "base/PathExtension.h"
#include "ui/kit/DurationText.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/FileTypeIcon.h"
#include "ui/kit/FileTypeImage.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/KeyCapRow.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/UiFont.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

namespace lectoria {

namespace {

constexpr int kTitleLines = 2;

// Shared by the label and fitTitle: lines measured in another font might not fit the label, which
// would then wrap them again.
QFont titleFont()
{
    return UiFont::tracked(UiFont::system(24), -0.48);
}

} // namespace

// --- Title ---

DocumentTitleLabel::DocumentTitleLabel(QWidget* parent)
    : QLabel(parent)
{
    // Plain text keeps selection positions equal to positions in the shown string, by which
    // m_sourceOf is indexed.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void DocumentTitleLabel::setTitle(const QString& title, const QStringList& lines, bool elided)
{
    m_title = title;
    // Where each shown position comes from in the title: the lines are pieces of it in order, a
    // break between two lines stands for what the title has between them, and a closing "…" for
    // the rest of it.
    const QString shown = lines.join(QLatin1Char('\n'));
    // Example: "The Quick Brown Fox Jumps" (25 characters) shown as "The Quick" and "Brown…" makes
    // 16 characters, so the map has 17 entries, the last for a selection's end. Positions 0 to 15
    // map to themselves, and 16, after the "…", keeps the initial 25. Selecting just the "…" thus
    // yields " Fox Jumps".
    m_sourceOf.assign(static_cast<size_t>(shown.size()) + 1, static_cast<int>(title.size()));
    qsizetype from = 0;
    qsizetype at = 0;
    for (qsizetype line = 0; line < lines.size(); ++line) {
        const bool last = line == lines.size() - 1;
        QString piece = lines[line];
        if (last && elided && piece.endsWith(QChar(0x2026)))
            piece.chop(1);
        // Searching from the end of the previous piece keeps a repeated word from matching an
        // earlier line. A piece that isn't found gives -1, and the maximum then falls back to
        // `from`, so positions never run backwards.
        const qsizetype found = std::max(from, title.indexOf(piece, from));
        for (qsizetype i = 0; i <= piece.size(); ++i)
            m_sourceOf[static_cast<size_t>(at + i)] = static_cast<int>(std::min(found + i, title.size()));
        at += piece.size() + 1;
        from = found + piece.size();
    }
    if (text() != shown)
        setText(shown);
}

// Maps both ends of the selection through m_sourceOf and cuts that range from the title, so a
// selection over two lines holds the title's own characters between them, not a line break.
QString DocumentTitleLabel::selectedTitle() const
{
    if (!hasSelectedText())
        return {};
    const qsizetype start = selectionStart();
    const qsizetype end = start + selectedText().size();
    if (start < 0 || static_cast<size_t>(end) >= m_sourceOf.size())
        return selectedText();
    const int from = m_sourceOf[static_cast<size_t>(start)];
    const int to = m_sourceOf[static_cast<size_t>(end)];
    return m_title.mid(from, std::max(0, to - from));
}

void DocumentTitleLabel::copySelection(QClipboard::Mode mode) const
{
    const QString selected = selectedTitle();
    if (!selected.isEmpty())
        QGuiApplication::clipboard()->setText(selected, mode);
}

void DocumentTitleLabel::keyPressEvent(QKeyEvent* event)
{
    // Handled here and not passed on, because QLabel would copy the shown lines with their breaks
    // and "…".
    if (event == QKeySequence::Copy) {
        copySelection(QClipboard::Clipboard);
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void DocumentTitleLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // QLabel goes first: it finishes the selection and may itself put the shown text in the
    // primary selection, which the copy below then replaces.
    QLabel::mouseReleaseEvent(event);
    // A selection made with the mouse becomes the primary selection: the title's text, too.
    if (QGuiApplication::clipboard()->supportsSelection())
        copySelection(QClipboard::Selection);
}

void DocumentTitleLabel::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(tr("Copy"));
    copy->setEnabled(hasSelectedText());
    // Selecting all covers the closing "…" too, so a copy after it gives the whole title even when
    // it is shown shortened.
    QAction* all = menu.addAction(tr("Select All"));
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy)
        copySelection(QClipboard::Clipboard);
    else if (chosen == all)
        setSelection(0, static_cast<int>(text().size()));
}

// --- Header ---

DocumentHeader::DocumentHeader(QWidget* parent)
    : QWidget(parent)
    , m_meta(new MonoLabel(QString(), Palette::secondaryInk(), this))
    , m_title(new DocumentTitleLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* meta = new QHBoxLayout;
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(6);
    meta->addWidget(m_meta, 1, Qt::AlignVCenter);
    // This row has to stay the layout's first item: setItem finds it again as itemAt(0) and casts
    // it to QHBoxLayout.
    layout->addLayout(meta);
    m_title->setFont(titleFont());
    m_title->setWordWrap(true);
    // Ignoring the horizontal size hint keeps a long title from widening the pane; the lines
    // follow the width, not the reverse.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_title);
}

QString DocumentHeader::metaLine(const LibraryItem& item)
{
    return item.sourceLabel() + QStringLiteral(" \u00B7 ") + durationText(item.measurements.estimatedDuration)
        + QStringLiteral(" listen \u00B7 ") + item.wordCountText();
}

void DocumentHeader::setItem(const LibraryItem& item)
{
    // Stays empty unless the item is a dropped file with a URL. Only the last path component is
    // examined, so the dot in "/notes.old/plan" plays no part.
    std::optional<FileTypeIcon> type;
    if (item.source == TextCaptureRequest::Source::droppedFile && item.sourceURL)
        type = FileTypeIcon::forExtension(pathExtension(QFileInfo(item.sourceURL->path()).fileName()));
    // Deleting the widget also takes it out of the row, so pictures don't pile up from reading to
    // reading.
    delete m_fileType;
    m_fileType = nullptr;
    if (type) {
        m_fileType = new FileTypeImage(*type, 14, this);
        static_cast<QHBoxLayout*>(layout()->itemAt(0)->layout())->insertWidget(0, m_fileType, 0, Qt::AlignVCenter);
    }
    m_meta->setText(metaLine(item));
    m_fullTitle = item.displayTitle();
    m_title->setAccessibleName(m_fullTitle);
    fitTitle();
}

void DocumentHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitTitle();
}

// Starts from the full title each time, so one shortened in a narrow window grows back when the
// window widens. The width is kept at 1 or more for a header that has no size yet.
void DocumentHeader::fitTitle()
{
    // At most two lines; a longer title ends in "…".
    const ElidedLabel::Layout shown
        = ElidedLabel::layoutText(m_fullTitle, titleFont(), std::max(1, width()), kTitleLines, Qt::ElideRight);
    m_title->setTitle(m_fullTitle, shown.lines, shown.elided);
}

// --- Pane ---

ReaderStyle DocumentPane::readerStyle(const DesktopAppSettings& settings)
{
    ReaderStyle style;
    style.font = readerFont(settings.readerFontFamily, settings.readerFontSize);
    style.textColor = Palette::ink();
    style.lineSpacing = 8;
    style.paragraphSpacing = 0;
    style.insets = QSizeF(40, 16);
    style.highlightColor = Palette::accent();
    style.highlightedTextColor = Palette::ink();
    style.lineBacking = std::nullopt;
    style.bottomOverscroll = 128;
    return style;
}

DocumentPane::DocumentPane(AppState& appState, WindowManager& windowManager, Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_windowManager(windowManager)
    , m_preferences(preferences)
    , m_headerRow(new QWidget(this))
    , m_header(new DocumentHeader(m_headerRow))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* headerRow = new QVBoxLayout(m_headerRow);
    headerRow->setContentsMargins(40, 8, 40, 0);
    headerRow->addWidget(m_header);
    layout->addWidget(m_headerRow);

    // A request made before the pane existed (Find from another section, or with the window
    // closed) is taken in now, once, like one that arrives later.
    if (m_windowManager.readerFindRequest())
        findRequestChanged();
    // Created after the request is taken in, so its first options already reflect the changed
    // pages preference. m_reader is null until here, which is why the handlers that use it are
    // connected below.
    m_reader = new Reader(m_appState, readerOptions(), this);
    layout->addWidget(m_reader, 1);

    connect(&m_appState.playback(), &PlaybackModel::itemChanged, this, &DocumentPane::sync);
    // The preference is settled first, so that the options carry the new request and the text view
    // together. They are set even if the preference stays the same, since the request is part of
    // them.
    connect(&m_windowManager, &WindowManager::readerFindRequestChanged, this, [this] {
        findRequestChanged();
        m_reader->setOptions(readerOptions());
    });
    connect(&m_appState, &AppState::settingsChanged, this, [this] { m_reader->setOptions(readerOptions()); });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(Preferences::readerShowsPages.name))
            m_reader->setOptions(readerOptions());
    });
    sync();
}

DocumentPane::Reader::Options DocumentPane::readerOptions()
{
    Reader::Options options;
    options.style = readerStyle(m_appState.settings());
    options.jumpButton = { Palette::ink(), Palette::accent(), Palette::white(), Palette::hairline() };
    options.fadesBottomEdge = false;
    options.isSearchable = true;
    options.findRequest = m_windowManager.readerFindRequest();
    // The callback is handed to the reader and might run after the window manager is gone; the
    // guarded pointer then makes it do nothing.
    QPointer<WindowManager> windowManager(&m_windowManager);
    options.onFindRequestHandled = [windowManager](QUuid id) {
        if (windowManager)
            windowManager->consumeFindRequest(id);
    };
    if (m_preferences.value(Preferences::readerShowsPages))
        options.pages = Reader::PagesStyle { Palette::accentSoft(), Palette::paper() };
    options.bottomInset = 104;
    options.emptyContent = [this] { return makeEmptyState(); };
    return options;
}

// Replaces the trigger and updates an empty state that already exists; one built later reads
// m_shortcutTrigger itself in makeEmptyState.
void DocumentPane::setShortcutTrigger(GlobalShortcutTrigger trigger)
{
    disconnect(m_shortcutTriggerObservation);
    m_shortcutTrigger = std::move(trigger);
    auto sync = [this] {
        if (m_emptyStateKeys)
            m_emptyStateKeys->setKeys(m_shortcutTrigger.keys());
        if (m_emptyStateHint)
            m_emptyStateHint->setVisible(m_shortcutTrigger.isHeld());
    };
    m_shortcutTriggerObservation = m_shortcutTrigger.follow(this, sync);
    sync();
}

QStringList DocumentPane::shortcutKeyLabels() const
{
    return m_emptyStateKeys ? m_emptyStateKeys->keys() : QStringList();
}

void DocumentPane::sync()
{
    const std::optional<LibraryItem>& item = m_appState.playback().item();
    m_headerRow->setVisible(item.has_value());
    if (item)
        m_header->setItem(*item);
}

void DocumentPane::findRequestChanged()
{
    // The find bar lives in the text reader: a PDF or paged reading shown as pages turns to text.
    if (!m_windowManager.readerFindRequest())
        return;
    // A reading with neither a PDF nor pages leaves the preference alone. The switch isn't undone
    // here once the request is handled.
    const PlaybackModel& playback = m_appState.playback();
    if (playback.pdf() || playback.pages())
        m_preferences.setValue(Preferences::readerShowsPages, false);
}

// Builds a new widget without a parent on each call, so the receiver has to take ownership. A
// newer empty state takes over the two pointers that setShortcutTrigger updates.
QWidget* DocumentPane::makeEmptyState()
{
    auto* state = new QWidget;
    state->setObjectName(QStringLiteral("emptyState"));
    auto* layout = new QVBoxLayout(state);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(14);
    layout->addWidget(new MonoLabel(QStringLiteral("Nothing open"), Palette::secondaryInk(), state));

    auto* prompt = new QLabel(QStringLiteral("Pick a reading from your library,\nor add something new."), state);
    prompt->setFont(UiFont::tracked(UiFont::system(26, FontWeight::light), -0.5));
    prompt->setWordWrap(true);
    layout->addWidget(prompt);

    auto* hint = new QHBoxLayout;
    hint->setSpacing(6);
    auto* hintText = new QLabel(QStringLiteral("In any app, select text and press"), state);
    hintText->setFont(UiFont::system(13));
    QPalette secondary = hintText->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondaryInk());
    hintText->setPalette(secondary);
    hint->addWidget(hintText);
    m_emptyStateKeys = new KeyCapRow(m_shortcutTrigger.keys(), hint->spacing(), state);
    hint->addWidget(m_emptyStateKeys);
    m_emptyStateHint = hintText;
    hintText->setVisible(m_shortcutTrigger.isHeld());
    hint->addStretch(1);
    layout->addLayout(hint);

    layout->addSpacing(6);
    auto* add = new InkButton(QStringLiteral("Add to library"), InkButtonStyle { InkButtonSize::regular }, state);
    QPointer<WindowManager> windowManager(&m_windowManager);
    connect(add, &QAbstractButton::clicked, state, [windowManager] {
        if (windowManager)
            windowManager->setMainWindowSection(MainWindowSection::add);
    });
    layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addStretch(1);
    return state;
}

} // namespace lectoria
