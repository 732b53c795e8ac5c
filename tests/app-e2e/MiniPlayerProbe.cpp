/*
 * Finds the mini player in the accessibility tree and operates its controls. No window or control
 * is remembered: each lookup goes through panel() again, so a probe keeps working when the panel
 * closes and reappears. Pressing and clicking both wait for the button, look it up once more and
 * only then act.
 */
#include "MiniPlayerProbe.h"

#include "UserInput.h"

namespace lectoria::test {

std::optional<AccessibleObject> MiniPlayerProbe::panel()
{
    const auto application = m_app.root();
    if (!application)
        return std::nullopt;
    AccessibilityClient& bus = m_app.accessibility();
    // Only the mini player has the Read button.
    const AccessibleQuery readButton = byName(QStringLiteral("Read selected text"), QStringLiteral("push button"));
    // Looks through the application object's direct children; a window that is not showing is
    // passed over even if it contains the Read button.
    for (const AccessibleObject& window : bus.children(*application)) {
        if (bus.has(window, AccessibilityClient::showing) && bus.find(window, readButton))
            return window;
    }
    return std::nullopt;
}

std::optional<AccessibleObject> MiniPlayerProbe::find(const AccessibleQuery& query)
{
    const auto window = panel();
    return window ? m_app.accessibility().find(*window, query) : std::nullopt;
}

bool MiniPlayerProbe::waitForControl(const QString& name, int limitMs)
{
    const AccessibleQuery query = byName(name, QStringLiteral("push button"));
    if (waitUntil([&] { return find(query).has_value(); }, limitMs))
        return true;
    qWarning("The mini player never showed %s. The application's tree:\n%s", qPrintable(query.describe()),
        qPrintable(m_app.dump()));
    return false;
}

bool MiniPlayerProbe::press(const QString& name)
{
    if (!waitForControl(name))
        return false;
    // The wait reports only that the button was there. The panel can go between the two lookups,
    // so an empty result here is handled as a failed press.
    const auto button = find(byName(name, QStringLiteral("push button")));
    if (button && m_app.accessibility().doAction(*button, QStringLiteral("Press")))
        return true;
    qWarning("The mini player's “%s” did not take the press", qPrintable(name));
    return false;
}

bool MiniPlayerProbe::click(const QString& name)
{
    if (!waitForControl(name))
        return false;
    const auto button = find(byName(name, QStringLiteral("push button")));
    const auto box = button ? m_app.accessibility().extents(*button) : std::nullopt;
    // An empty box has no usable centre, so it is treated like a missing button instead of sending
    // the pointer to a meaningless point.
    if (box && !box->isEmpty() && userinput::click(box->center()))
        return true;
    qWarning("The mini player's “%s” could not be clicked", qPrintable(name));
    return false;
}

bool MiniPlayerProbe::waitForTitle(const QString& title, int limitMs)
{
    if (waitUntil([&] { return find(byName(title, QStringLiteral("label"))).has_value(); }, limitMs))
        return true;
    qWarning("The mini player never showed the title “%s”. The application's tree:\n%s", qPrintable(title),
        qPrintable(m_app.dump()));
    return false;
}

bool closeMainWindow(AppUnderTest& app)
{
    // The key press goes to whichever window has the focus, so activation must succeed first;
    // otherwise Alt+F4 could close something else. Each failed step stops the chain.
    return app.activateWindow() && userinput::pressKeys(QStringLiteral("alt+F4"))
        && app.waitForNo(byName(QStringLiteral("Lectoria"), QStringLiteral("frame")));
}

} // namespace lectoria::test
