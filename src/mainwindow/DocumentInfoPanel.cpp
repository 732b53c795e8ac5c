/*
 * Shows a scrolling panel about the player's current reading: a choice of pages or text, a search
 * button, some facts, and switches for reading headers and footers. A changed item makes rebuild
 * create the whole column anew, while the sync methods only adjust controls that exist. A header
 * or footer change is held as pending while AppState applies it. The switches are locked
 * meanwhile, and afterwards the column is built again from the player's item.
 */
#include "mainwindow/DocumentInfoPanel.h"

#include "app/AppState.h"
#include "app/WindowManager.h"
#include "base/async/Coroutines.h"
#include "ui/kit/DurationText.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Preferences.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Switch.h"
#include "ui/kit/UiFont.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace lectoria {

namespace {

constexpr int kLabelWidth = 52;

QLabel* secondaryLabel(const QString& text, qreal size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps Qt from taking text that looks like markup for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(UiFont::system(size));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::secondaryInk());
    label->setPalette(palette);
    return label;
}

QString edgeTitle(PDFPageEdge edge)
{
    return edge == PDFPageEdge::header ? QStringLiteral("Read headers") : QStringLiteral("Read footers");
}

} // namespace

// Uses ICU's medium date and short time for the locale, and Qt's short format when ICU provides no
// formatter.
QString DocumentInfoPanel::addedText(const QDateTime& date, const QLocale& locale)
{
    const std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateTimeInstance(
        icu::DateFormat::kMedium, icu::DateFormat::kShort, icu::Locale(locale.name().toLatin1().constData())));
    if (!format)
        return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
    icu::UnicodeString text;
    // UDate counts milliseconds since 1970 in UTC, as toMSecsSinceEpoch does, so no conversion is
    // needed; the formatter applies the local time zone.
    format->format(static_cast<UDate>(date.toMSecsSinceEpoch()), text);
    // Both types hold UTF-16 units. The length is passed because ICU's buffer need not end in a
    // null, and QString copies the units before text is destroyed.
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QList<QPair<QString, QString>> DocumentInfoPanel::factRows(const LibraryItem& item, const QLocale& locale)
{
    QList<QPair<QString, QString>> rows;
    rows.append({ QStringLiteral("Added"), addedText(item.createdAt, locale) });
    if (item.pdf)
        rows.append({ QStringLiteral("Pages"), locale.toString(item.pdf->pageCount) });
    else if (item.pagedDocument)
        rows.append({ QStringLiteral("Pages"), locale.toString(item.pagedDocument->pageCount) });
    rows.append({ QStringLiteral("Length"), item.wordCountText() });
    rows.append({ QStringLiteral("Listen"), durationText(item.measurements.estimatedDuration) });
    if (item.sourceURL) {
        const QString path = item.sourceURL->path();
        // In /home/docs/a.pdf the last slash is at 10, so the name starts at 11: a.pdf. Without a
        // slash, -1 + 1 gives 0 and the whole path is shown.
        rows.append({ QStringLiteral("File"), path.mid(path.lastIndexOf(QLatin1Char('/')) + 1) });
    }
    return rows;
}

DocumentInfoPanel::DocumentInfoPanel(
    AppState& appState, WindowManager& windowManager, Preferences& preferences, QWidget* parent)
    : QScrollArea(parent)
    , m_appState(appState)
    , m_windowManager(windowManager)
    , m_preferences(preferences)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette paper = palette();
    paper.setColor(QPalette::Window, Palette::paper());
    paper.setColor(QPalette::Base, Palette::paper());
    setPalette(paper);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);

    PlaybackModel& playback = m_appState.playback();
    connect(&playback, &PlaybackModel::itemChanged, this, &DocumentInfoPanel::rebuild);
    connect(&playback, &PlaybackModel::documentChanged, this, &DocumentInfoPanel::syncDocument);
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == QLatin1String(Preferences::readerShowsPages.name))
            syncViewControl();
    });
    rebuild();
}

QStringList DocumentInfoPanel::sectionTitles() const
{
    QStringList titles;
    if (!m_column)
        return titles;
    // Finds the titles by the object name that rebuild gives them; a title made without it would
    // be missing here.
    for (MonoLabel* label : m_column->findChildren<MonoLabel*>(QStringLiteral("sectionTitle")))
        titles.append(label->accessibleName());
    return titles;
}

Switch* DocumentInfoPanel::edgeSwitch(PDFPageEdge edge) const
{
    for (const auto& [rowEdge, control] : m_edgeSwitches) {
        if (rowEdge == edge)
            return control;
    }
    // An edge without an example in this reading has no switch, so callers must expect null.
    return nullptr;
}

void DocumentInfoPanel::rebuild()
{
    const std::optional<LibraryItem>& item = m_appState.playback().item();
    // An equal item keeps the column as it is. To force a rebuild, applyReadEdges clears m_item
    // and m_column first.
    if (m_column && item == m_item)
        return;
    m_item = item;
    // These controls belong to the old column, which setWidget deletes below. The pointers are
    // cleared so that the sync methods cannot reach deleted widgets.
    m_viewControl = nullptr;
    m_search = nullptr;
    m_edgeSwitches.clear();

    // Made without a parent; setWidget hands it to the scroll area on both ways out of this
    // method.
    auto* column = new QWidget;
    column->setAutoFillBackground(false);
    m_layout = new QVBoxLayout(column);
    m_layout->setContentsMargins(16, 8, 16, 16);
    m_layout->setSpacing(0);
    m_column = column;
    if (!item) {
        m_layout->addStretch(1);
        setWidget(column);
        return;
    }
    auto sectionTitle = [column](const QString& text) {
        auto* label = new MonoLabel(text, Palette::secondaryInk(), column);
        label->setObjectName(QStringLiteral("sectionTitle"));
        return label;
    };

    m_layout->addWidget(sectionTitle(QStringLiteral("View")));
    // A plain text has no pages to switch to. The control is then not made, and syncViewControl
    // does nothing.
    if (item->pdf || item->pagedDocument) {
        m_layout->addSpacing(8);
        m_viewControl
            = new SegmentedControl({ QStringLiteral("Pages"), QStringLiteral("Text") }, ControlSize::large, column);
        m_viewControl->setToolTip(QStringLiteral("Show the document's pages or its text"));
        // Index 0 is Pages and 1 is Text; other values are ignored. Only the preference is written
        // here, and its changed signal brings the control into line.
        connect(m_viewControl, &SegmentedControl::activated, this, [this](int index) {
            if (index == 0 || index == 1)
                m_preferences.setValue(Preferences::readerShowsPages, index == 0);
        });
        m_layout->addWidget(m_viewControl);
        syncViewControl();
    }
    m_layout->addSpacing(12);
    m_search = new QPushButton(
        IconImage::qIcon(AppIcon::search, Palette::ink()), QStringLiteral("Search in reading"), column);
    m_search->setIconSize(QSize(15, 15));
    m_search->setMinimumHeight(32);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->setToolTip(QStringLiteral("Search in this reading (Ctrl+F)"));
    connect(m_search, &QPushButton::clicked, this,
        [this] { m_windowManager.requestFind(ReaderFindRequest::Action::showFindInterface); });
    m_layout->addWidget(m_search);
    // Sets the new button's state at once, because documentChanged may have been emitted before
    // the button existed.
    syncDocument();

    m_layout->addSpacing(24);
    m_layout->addWidget(sectionTitle(QStringLiteral("Details")));
    m_layout->addSpacing(8);
    auto* facts = new QGridLayout;
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setHorizontalSpacing(8);
    facts->setVerticalSpacing(8);
    facts->setColumnMinimumWidth(0, kLabelWidth);
    facts->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [label, value] : factRows(*item)) {
        QLabel* name = secondaryLabel(label, 12, column);
        name->setFixedWidth(kLabelWidth);
        // Eliding in the middle keeps both the start and the extension of a long file name in
        // view. The full value stays in the accessible description.
        auto* shown = new ElidedLabel(value, 2, Qt::ElideMiddle, column);
        shown->setFont(UiFont::system(12));
        shown->setAccessibleName(label);
        shown->setAccessibleDescription(value);
        facts->addWidget(name, row, 0, Qt::AlignLeft | Qt::AlignTop);
        facts->addWidget(shown, row, 1, Qt::AlignTop);
        ++row;
    }
    m_layout->addLayout(facts);

    if (item->pdf && !item->pdf->runningLineExamples.empty()) {
        m_layout->addSpacing(24);
        m_layout->addWidget(sectionTitle(QStringLiteral("Headers & footers")));
        m_layout->addSpacing(8);
        auto* rows = new QVBoxLayout;
        rows->setSpacing(12);
        for (const PDFPageEdge edge : allPDFPageEdges) {
            const auto example = item->pdf->runningLineExamples.find(edge);
            // An edge without an example gets no row, so a PDF with running headers alone shows
            // one switch.
            if (example == item->pdf->runningLineExamples.end())
                continue;
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new QLabel(edgeTitle(edge), column);
            title->setFont(UiFont::system(13));
            texts->addWidget(title);
            auto* quoted = new ElidedLabel(
                QStringLiteral("\u201C") + example->second + QStringLiteral("\u201D"), 1, Qt::ElideRight, column);
            quoted->setFont(UiFont::system(11));
            quoted->setColor(Palette::secondaryInk());
            texts->addWidget(quoted);
            line->addLayout(texts, 1);
            auto* control = new Switch(edgeTitle(edge), ControlSize::mini, column);
            // Qt emits clicked for the user's action but not for setChecked, so syncEdgeSwitches
            // can set the state without starting another change.
            connect(
                control, &QAbstractButton::clicked, this, [this, edge](bool checked) { setReadsEdge(edge, checked); });
            line->addWidget(control, 0, Qt::AlignTop);
            m_edgeSwitches.append({ edge, control });
            rows->addLayout(line);
        }
        m_layout->addLayout(rows);
        syncEdgeSwitches();
    }
    m_layout->addStretch(1);
    // Also deletes the previous column with its controls, so nothing may hold on to them past this
    // point.
    setWidget(column);
}

// The button exists only while an item is shown, and works only once the player has that item's
// document.
void DocumentInfoPanel::syncDocument()
{
    if (m_search)
        m_search->setEnabled(m_appState.playback().document() != nullptr);
}

void DocumentInfoPanel::syncViewControl()
{
    if (m_viewControl)
        m_viewControl->setSelectedIndex(m_preferences.value(Preferences::readerShowsPages) ? 0 : 1);
}

// Gives the choice the switches should show: the pending one for this reading, else the stored
// one, and an empty set for a reading without a PDF.
std::set<PDFPageEdge> DocumentInfoPanel::shownReadEdges() const
{
    // A change made for another reading says nothing about this one.
    if (m_pendingReadEdges && m_item && m_item->id == m_pendingItemID)
        return *m_pendingReadEdges;
    return m_item && m_item->pdf ? m_item->pdf->readEdges : std::set<PDFPageEdge>();
}

void DocumentInfoPanel::syncEdgeSwitches()
{
    const std::set<PDFPageEdge> shown = shownReadEdges();
    for (const auto& [edge, control] : m_edgeSwitches) {
        control->setChecked(shown.contains(edge));
        // One change at a time.
        control->setEnabled(!m_pendingReadEdges);
    }
}

// Shows the wished state at once and leaves the work to applyReadEdges. The whole set is sent, not
// the one edge: with headers already read, switching footers on sends both.
void DocumentInfoPanel::setReadsEdge(PDFPageEdge edge, bool reads)
{
    // A change still being applied blocks the next one, so two rebuilds of the text cannot overlap
    // from this panel.
    if (!m_item || !m_item->pdf || m_pendingReadEdges)
        return;
    std::set<PDFPageEdge> edges = shownReadEdges();
    if (reads)
        edges.insert(edge);
    else
        edges.erase(edge);
    // Set before syncEdgeSwitches, which reads it both to show the new state and to disable the
    // switches. It is copied, as the set itself is moved into the call below.
    m_pendingReadEdges = edges;
    m_pendingItemID = m_item->id;
    syncEdgeSwitches();
    detach(applyReadEdges(std::move(edges), m_item->id), this);
}

// Waits for AppState to apply the change, then builds the column from whatever the player holds,
// so the switches show the stored choice even if it differs from the wished one.
QCoro::Task<void> DocumentInfoPanel::applyReadEdges(std::set<PDFPageEdge> edges, QUuid itemID)
{
    // The panel can be deleted during the await; its members may be touched only after the check
    // that follows.
    QPointer<DocumentInfoPanel> self(this);
    AppState& appState = m_appState;
    co_await appState.setReadEdges(std::move(edges), itemID);
    if (!self)
        co_return;
    // Cleared before rebuild, because the new switches would otherwise be made disabled.
    m_pendingReadEdges.reset();
    // The player holds the reading as it is now.
    m_item.reset();
    // Together with the cleared m_item this gets past the early return in rebuild. The old column
    // is still owned by the scroll area, which deletes it when the new one is set.
    m_column = nullptr;
    rebuild();
    Q_EMIT readEdgesChangeFinished();
}

} // namespace lectoria
