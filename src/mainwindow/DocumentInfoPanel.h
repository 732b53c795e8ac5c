#pragma once

#include "documents/pdf/PDFPageEdge.h"
#include "library/LibraryItem.h"

#include <QCoroTask>
#include <QList>
#include <QLocale>
#include <QPair>
#include <QScrollArea>
#include <QString>

#include <optional>
#include <set>

class QPushButton;
class QVBoxLayout;

namespace lectoria {

class AppState;
class Preferences;
class SegmentedControl;
class Switch;
class WindowManager;

// The details column of the library screen for the reading open in the player: "View" (pages or
// text, and "Search in reading"), "Details" (the reading's facts) and, for a PDF whose running
// headers or footers were found, "Headers & footers" with a switch for each. Empty paper while
// nothing is open.
class DocumentInfoPanel : public QScrollArea {
    Q_OBJECT
public:
    DocumentInfoPanel(
        AppState& appState, WindowManager& windowManager, Preferences& preferences, QWidget* parent = nullptr);

    // The fact rows of a reading: label and value, in order.
    static QList<QPair<QString, QString>> factRows(const LibraryItem& item, const QLocale& locale = QLocale());
    // "Added": the date in the locale's abbreviated style and the time in its short style.
    static QString addedText(const QDateTime& date, const QLocale& locale = QLocale());

    // The edges whose switches show as on: the change in flight, else the reading's own.
    std::set<PDFPageEdge> shownReadEdges() const;
    const std::optional<std::set<PDFPageEdge>>& pendingReadEdges() const { return m_pendingReadEdges; }
    // Turns reading of an edge on or off for the reading shown now.
    void setReadsEdge(PDFPageEdge edge, bool reads);

    // --- What the panel shows; for tests and the gallery ---
    SegmentedControl* viewControl() const { return m_viewControl; }
    QPushButton* searchButton() const { return m_search; }
    // The switch of an edge; null while it has no row.
    Switch* edgeSwitch(PDFPageEdge edge) const;
    QStringList sectionTitles() const;

Q_SIGNALS:
    // A read-edge change ended (whether or not it was applied); for tests.
    void readEdgesChangeFinished();

private:
    void rebuild();
    void syncDocument();
    void syncViewControl();
    void syncEdgeSwitches();
    QCoro::Task<void> applyReadEdges(std::set<PDFPageEdge> edges, QUuid itemID);

    AppState& m_appState;
    WindowManager& m_windowManager;
    Preferences& m_preferences;
    std::optional<LibraryItem> m_item;
    std::optional<std::set<PDFPageEdge>> m_pendingReadEdges;
    // The reading the change in flight was made for.
    QUuid m_pendingItemID;

    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    SegmentedControl* m_viewControl = nullptr;
    QPushButton* m_search = nullptr;
    QList<QPair<PDFPageEdge, Switch*>> m_edgeSwitches;
};

} // namespace lectoria
