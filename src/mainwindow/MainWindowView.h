#pragma once

#include "app/MainWindowSection.h"
#include "mainwindow/screens/SettingsScreenServices.h"
#include "mainwindow/screens/SupportPopover.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/GlobalShortcutKeys.h"
#include "ui/kit/UiContext.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <optional>

class QMimeData;
class QVariantAnimation;

namespace lectoria {

class InkButton;
class LibraryPanelToggles;
class MailComposer;
class PlayerCard;
class Popover;
class RailButton;

// What the main window needs beyond the long-lived objects of the context: the settings screen's
// desktop services, the keys the desktop gave the global shortcut (which the other screens name),
// the support form's mail hand-over and report, and whether the process runs under the test host
// (then the sign-in window is never offered at launch).
struct MainWindowServices {
    SettingsScreenServices settings;
    GlobalShortcutTrigger shortcutTrigger;
    MailComposer* mail = nullptr;
    SupportPopover::ReportMaker makeReport;
    bool isRunningTests = false;
};

// The main window's content: the rail (logo, Documents, History, Add to library, then Support and
// Settings at the bottom), a hairline, and the current section's screen, created anew at every
// switch, under a top bar with the library's panel toggles. The player card floats at the foot and,
// while nobody is signed in after the session check, the sign-in card at the top. The whole window
// takes dropped files. It opens the sign-in window when speech asks for it, and offers it once per
// launch when the session check finds nobody signed in.
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int railWidth = 52;
    static constexpr int bottomContentMargin = 104;
    // The band at the top of the section that holds the library's panel toggles.
    static constexpr int topBandHeight = 44;
    static constexpr int playerCardMaximumWidth = 640;
    static constexpr int signInCardMaximumWidth = 520;

    MainWindowView(const UiContext& context, MainWindowServices services, QWidget* parent = nullptr);
    ~MainWindowView() override;

    // The local files a drag or drop carries, in order; other URLs are left out.
    static QList<QUrl> fileURLs(const QMimeData& data);
    // What a drop of files may do to them, of what the source offers: a copy, else a link; never a
    // move, which would have the source delete the user's original. Nothing when neither is offered.
    static std::optional<Qt::DropAction> fileDropAction(Qt::DropActions offered);
    // Opens the dropped files: the library section first, then the coordinator, in drop order.
    // Nothing happens when none is a local file.
    void openFiles(const QList<QUrl>& urls);
    // What an accepted drop does with the data it carries.
    void drop(const QMimeData& data);

    // --- What the window shows; for tests and the gallery ---
    QWidget* sectionScreen() const { return m_screen; }
    MainWindowSection shownSection() const { return m_shownSection; }
    PlayerCard* playerCard() const { return m_playerCard; }
    // Null while the card is not wanted (a hiding card is kept until its move ends).
    GlassCard* signInCard() const { return m_signInCard; }
    bool isSignInCardWanted() const;
    InkButton* signInButton() const { return m_signInButton; }
    LibraryPanelToggles* panelToggles() const { return m_toggles; }
    QWidget* dropHighlight() const { return m_dropHighlight; }
    RailButton* railButton(const QString& text) const;
    QList<RailButton*> railButtons() const { return m_railButtons; }
    bool isSupportPresented() const;
    SupportPopover* supportPopover() const;
    void toggleSupport();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeRail();
    QWidget* makeSignInCard();
    void showSection(MainWindowSection section);
    void syncRail();
    void syncSignInCard();
    void placeOverlays();
    // The section's content keeps clear of the floating cards (given in the content's coordinates).
    void keepSectionClearOf(const QRect& signInCard, const QRect& playerCard);
    void setDropTargeted(bool targeted);
    void followOpenedItem();
    void handleSignInPrompt();
    void offerSignInAtLaunch();
    QCoro::Task<void> runOpenFiles(QList<QUrl> urls);

    UiContext m_context;
    MainWindowServices m_services;
    QWidget* m_content = nullptr;
    QWidget* m_sectionHost = nullptr;
    QPointer<QWidget> m_screen;
    MainWindowSection m_shownSection = MainWindowSection::library;
    LibraryPanelToggles* m_toggles = nullptr;
    QList<RailButton*> m_railButtons;
    RailButton* m_supportButton = nullptr;
    QPointer<Popover> m_supportPopover;
    PlayerCard* m_playerCard = nullptr;
    QPointer<GlassCard> m_signInCard;
    InkButton* m_signInButton = nullptr;
    QVariantAnimation* m_signInMotion = nullptr;
    double m_signInShown = 0; // 0 hidden above the top edge, 1 in place
    QWidget* m_dropHighlight = nullptr;
    QObject* m_fileDragRefusal = nullptr;
    std::optional<QUuid> m_followedItemID;
};

} // namespace lectoria
