/*
 * Holds one desktop-wide shortcut either through the portal or through an entry in GNOME's
 * keyboard settings. A wish given to `setWanted` goes to `choose`, which asks whether the portal
 * is offered and then binds there or falls back to the keyboard settings. After a bind, the
 * portal's state changes arrive in `portalStateChanged`, which settles on the portal or takes the
 * same fallback. Every outcome ends in `set`, the one writer of `m_way` and `m_problem`. Answers
 * may come after the wish has changed, so `m_wanted` is tested again each time.
 */
#include "capture/DesktopGlobalShortcut.h"

#include "capture/ReadSelectionClient.h"
#include "platform/WaylandSession.h"
#include "platform/desktop/GlobalShortcutsPortal.h"
#include "platform/desktop/MediaKeysShortcut.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace lectoria {

DesktopGlobalShortcut::Desktop DesktopGlobalShortcut::sessionDesktop()
{
    Desktop desktop;
    desktop.portalService = GlobalShortcutsPortal::defaultService;
    desktop.isGnome = WaylandSession::isGnome();
    desktop.command = MediaKeysShortcut::commandLine(
        QCoreApplication::applicationFilePath(), ReadSelectionClient::commandLineOption);
    return desktop;
}

QString DesktopGlobalShortcut::userCommand()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString found = QStandardPaths::findExecutable(QStringLiteral("lectoria"));
    // Canonical paths see through symbolic links: if the name is found as a link in a bin
    // directory that points at this program, the short command is still given. Another
    // installation found first resolves differently and gets the full path.
    if (!found.isEmpty() && QFileInfo(found).canonicalFilePath() == QFileInfo(program).canonicalFilePath())
        return QStringLiteral("lectoria ") + ReadSelectionClient::commandLineOption;
    return MediaKeysShortcut::commandLine(program, ReadSelectionClient::commandLineOption);
}

DesktopGlobalShortcut::DesktopGlobalShortcut(Desktop desktop, QObject* parent)
    : QObject(parent)
    , m_desktop(std::move(desktop))
    , m_portal(std::make_unique<GlobalShortcutsPortal>(QDBusConnection::sessionBus(), m_desktop.portalService))
{
    connect(m_portal.get(), &GlobalShortcutsPortal::activated, this, &DesktopGlobalShortcut::pressed);
    connect(m_portal.get(), &GlobalShortcutsPortal::stateChanged, this, &DesktopGlobalShortcut::portalStateChanged);
    // `triggerDescription` is empty unless the portal holds the shortcut, so otherwise a new
    // trigger changes nothing a listener could read.
    connect(m_portal.get(), &GlobalShortcutsPortal::triggerChanged, this, [this] {
        if (m_way == Way::desktopPortal)
            Q_EMIT changed();
    });
}

// The keyboard-settings entry outlives this object; only `release` or `setWanted(false)` takes it
// away.
DesktopGlobalShortcut::~DesktopGlobalShortcut() = default;

QString DesktopGlobalShortcut::triggerDescription() const
{
    return m_way == Way::desktopPortal ? m_portal->triggerDescription() : QString();
}

void DesktopGlobalShortcut::setWanted(bool wanted)
{
    // Stored before the portal is closed, so that a state change caused by closing is ignored.
    m_wanted = wanted;
    if (!wanted) {
        m_portal->close();
        if (m_desktop.isGnome)
            MediaKeysShortcut::remove();
        set(Way::none, Problem::none);
        return;
    }
    choose();
}

void DesktopGlobalShortcut::release()
{
    m_wanted = false;
    m_portal->close();
    // Left behind, the entry would run a command that finds no Lectoria to read, and the desktop
    // shows nothing of it; the next start puts it back.
    if (m_desktop.isGnome && m_way == Way::keyboardSettings)
        MediaKeysShortcut::remove();
    set(Way::none, Problem::none);
}

void DesktopGlobalShortcut::choose()
{
    // A failed attempt also leaves `Way::none`, so wanting the shortcut again retries it, while a
    // portal still waiting for keys is not bound twice.
    if (!m_wanted || m_way != Way::none)
        return;
    if (!m_portalOffered) {
        if (m_askingPortal)
            return;
        // Set before asking: turning the wish off and on while the answer is pending sends no
        // second question.
        m_askingPortal = true;
        m_portal->checkOffered([this](bool offered) {
            m_askingPortal = false;
            m_portalOffered = offered;
            // Starts over with the answer known. If the shortcut was let go meanwhile, the answer
            // is kept for later and nothing is bound.
            choose();
        });
        return;
    }
    if (*m_portalOffered) {
        GlobalShortcutsPortal::Shortcut shortcut;
        shortcut.id = QStringLiteral("read-selected-text");
        shortcut.description = QStringLiteral("Read Selected Text");
        shortcut.preferredTrigger = QStringLiteral("LOGO+e");
        m_portal->bind(shortcut);
        // Takes up the state `bind` left without waiting for a signal; a signal repeating it
        // changes nothing, as `set` drops equal values.
        portalStateChanged();
        return;
    }
    if (m_desktop.isGnome) {
        useKeyboardSettings();
        return;
    }
    set(Way::none, Problem::noDesktopWay);
}

void DesktopGlobalShortcut::portalStateChanged()
{
    if (!m_wanted)
        return;
    switch (m_portal->state()) {
    case GlobalShortcutsPortal::State::bound:
        // Both ways at once would read twice per press.
        if (m_desktop.isGnome)
            MediaKeysShortcut::remove();
        set(Way::desktopPortal, Problem::none);
        break;
    case GlobalShortcutsPortal::State::awaitingKeys:
        // GNOME's own keyboard settings can give it Super+E at once.
        if (m_desktop.isGnome) {
            // Closed first, so that the portal cannot be given keys later and hold the shortcut
            // beside the entry.
            m_portal->close();
            useKeyboardSettings();
            break;
        }
        set(Way::desktopPortal, Problem::awaitingKeys);
        break;
    case GlobalShortcutsPortal::State::failed:
        // GNOME's keyboard settings still work where its portal lacks the interface or another
        // desktop's backend answers for it.
        if (m_desktop.isGnome) {
            useKeyboardSettings();
            break;
        }
        set(Way::none, Problem::noDesktopWay);
        break;
    case GlobalShortcutsPortal::State::idle:
    case GlobalShortcutsPortal::State::binding:
        // Being bound (again, after the desktop closed the session).
        set(Way::none, Problem::none);
        break;
    }
}

void DesktopGlobalShortcut::useKeyboardSettings()
{
    switch (MediaKeysShortcut::install(m_desktop.command)) {
    case MediaKeysShortcut::Outcome::installed:
        set(Way::keyboardSettings, Problem::none);
        break;
    case MediaKeysShortcut::Outcome::keysTaken:
        // An entry of ours from an earlier run would be the second binding of the keys.
        MediaKeysShortcut::remove();
        set(Way::none, Problem::keysTaken);
        break;
    case MediaKeysShortcut::Outcome::unavailable:
        set(Way::none, Problem::noDesktopWay);
        break;
    }
}

// Both values are stored before the signal, so a listener reads a matching pair. Going from
// `awaitingKeys` to `none` under the same way still counts as a change.
void DesktopGlobalShortcut::set(Way way, Problem problem)
{
    if (m_way == way && m_problem == problem)
        return;
    m_way = way;
    m_problem = problem;
    Q_EMIT changed();
}

} // namespace lectoria
