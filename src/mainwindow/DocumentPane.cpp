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
#include "ui/kit/KeyCap.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/UiFont.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lectoria {

namespace {

constexpr int kTitleLines = 2;

QFont titleFont()
{
    return UiFont::tracked(UiFont::system(24), -0.48);
}

} // namespace

// --- Header ---

DocumentHeader::DocumentHeader(QWidget* parent)
    : QWidget(parent)
    , m_meta(new MonoLabel(QString(), Palette::secondaryInk(), this))
    , m_title(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* meta = new QHBoxLayout;
    meta->setContentsMargins(0, 0, 0, 0);
    meta->setSpacing(6);
    meta->addWidget(m_meta, 1, Qt::AlignVCenter);
    layout->addLayout(meta);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(titleFont());
    m_title->setWordWrap(true);
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    std::optional<FileTypeIcon> type;
    if (item.source == TextCaptureRequest::Source::droppedFile && item.sourceURL)
        type = FileTypeIcon::forExtension(pathExtension(QFileInfo(item.sourceURL->path()).fileName()));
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

void DocumentHeader::fitTitle()
{
    // At most two lines; a longer title ends in "…".
    const ElidedLabel::Layout shown
        = ElidedLabel::layoutText(m_fullTitle, titleFont(), std::max(1, width()), kTitleLines, Qt::ElideRight);
    const QString text = shown.lines.join(QLatin1Char('\n'));
    if (m_title->text() != text)
        m_title->setText(text);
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
    m_reader = new Reader(m_appState, readerOptions(), this);
    layout->addWidget(m_reader, 1);

    connect(&m_appState.playback(), &PlaybackModel::itemChanged, this, &DocumentPane::sync);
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
    const PlaybackModel& playback = m_appState.playback();
    if (playback.pdf() || playback.pages())
        m_preferences.setValue(Preferences::readerShowsPages, false);
}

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
    hint->addWidget(new KeyCap(QStringLiteral("Super"), state));
    hint->addWidget(new KeyCap(QStringLiteral("E"), state));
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
