#pragma once

#include "ui/artwork/ArtworkEnvironment.h"
#include "ui/kit/GlobalShortcutKeys.h"

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace lectoria {

class AppState;
class DocumentInfoPanel;
class DocumentPane;
class ErrorStrip;
class Hairline;
class LibraryList;
class Preferences;
class ResizingDivider;
class WindowManager;

// The library section: the list on the left (collapsed to 60 points or as wide as its stored width),
// the error strip over the document pane in the middle, and the details of the open reading on the
// right while they are wanted. The two outer columns are resized by dragging their edges; collapsing
// the list and showing or hiding the details spring into place.
class LibraryScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int collapsedListWidth = 60;
    static constexpr double listMinimum = 200;
    static constexpr double listMaximum = 420;
    static constexpr double detailsMinimum = 220;
    static constexpr double detailsMaximum = 400;

    LibraryScreen(AppState& appState, WindowManager& windowManager, Preferences& preferences,
        ArtworkEnvironment artwork, QWidget* parent = nullptr);
    ~LibraryScreen() override;

    // Where the list and the pane learn the keys the desktop gave the shortcut.
    void setShortcutTrigger(const GlobalShortcutTrigger& trigger);

    LibraryList* list() const { return m_list; }
    ErrorStrip* errorStrip() const { return m_errorStrip; }
    DocumentPane* pane() const { return m_pane; }
    // Null while the details column is not there.
    DocumentInfoPanel* detailsPanel() const { return m_details; }
    // Null while collapsed.
    ResizingDivider* listDivider() const { return m_listDivider; }
    ResizingDivider* detailsDivider() const { return m_detailsDivider; }
    // The plain edge of the collapsed list.
    Hairline* collapsedEdge() const { return m_collapsedEdge; }

    // The widths as laid out now.
    int listColumnWidth() const;
    int detailsColumnWidth() const;
    // Whether the column springs are running.
    bool isAnimating() const;

    // Room at the top that the columns' content keeps clear (the window's toggles sit there); the
    // columns' edges and the details' paper still reach the top edge.
    void setTopInset(int inset);
    int topInset() const { return m_topInset; }
    // What a card floating over the screen's top covers (screen coordinates; empty for nothing):
    // each column under it starts below its bottom edge, so that nothing to read lies beneath.
    void setCoveredTop(const QRect& covered);
    // What a card floating at the screen's foot covers: the list's column, rows and scroll bar end
    // above it when the card spans the column.
    void setCoveredBottom(const QRect& covered);
    // Room kept between such a card and the content beside it.
    static constexpr int coveredGap = 12;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void preferenceChanged(const QString& key);
    void syncDetails(bool animated);
    void syncListEdge();
    void startSpring();
    void layOut();
    double targetListWidth() const;
    double detailsWidth() const;
    bool wantsDetails() const;

    AppState& m_appState;
    WindowManager& m_windowManager;
    Preferences& m_preferences;
    LibraryList* m_list;
    Hairline* m_collapsedEdge;
    ResizingDivider* m_listDivider = nullptr;
    QWidget* m_middle;
    ErrorStrip* m_errorStrip;
    DocumentPane* m_pane;
    ResizingDivider* m_detailsDivider = nullptr;
    DocumentInfoPanel* m_details = nullptr;

    // What is laid out: the list's width and how much of the details column shows (0 to 1).
    int m_topInset = 0;
    QRect m_coveredTop;
    QRect m_coveredBottom;
    QRect m_detailsBand;
    double m_listWidth = 0;
    double m_detailsShown = 0;
    double m_springFromList = 0;
    double m_springFromDetails = 0;
    QVariantAnimation* m_spring;
};

} // namespace lectoria
