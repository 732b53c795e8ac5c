/*
 * Starts Firefox on a local page with a temporary profile and follows it over the accessibility
 * bus. open() writes the preferences, launches the process, then polls for the page's window and
 * its focused document, which it keeps in m_document. waitForSelection() looks for selections in
 * that stored document, so it returns false at once when no open() has found one.
 */
#include "WebBrowser.h"

#include "AppUnderTest.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

namespace lectoria::test {

namespace {

const QString program = QStringLiteral("firefox-esr");

// No first-run pages, updates, telemetry or other requests of its own.
const char preferences[] = R"(user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.startup.page", 0);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.enabled", false);
user_pref("app.update.auto", false);
user_pref("extensions.update.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("accessibility.force_disabled", -1);
)";

} // namespace

QString WebBrowser::unavailableReason()
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return QStringLiteral("Firefox ESR is not installed (scripts/install-deps.sh)");
    return {};
}

QString WebBrowser::writeSamplePage(const QString& folder)
{
    const QString path = folder + QStringLiteral("/harbour.html");
    QFile page(path);
    if (!page.open(QIODevice::WriteOnly))
        return {};
    // The heading and paragraphs repeat the wording of samplePageReading, so a change to one needs
    // the same change in the other; only the title is filled in from samplePageTitle.
    page.write(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>\n"
                              "<h1>Harbour Notes</h1>\n"
                              "<p>The harbour was quiet that morning, and the <a href=\"#boats\">fishing boats</a> "
                              "rocked against the pier.</p>\n"
                              "<p>By noon the ferry had left for the islands, and the gulls had the quay to "
                              "themselves.</p>\n</body></html>\n")
                   .arg(samplePageTitle)
                   .toUtf8());
    return path;
}

WebBrowser::WebBrowser()
{
    // Standard error joins standard output, so both output() and the warning in open() can show
    // it. Each takes what it reads out of the buffer.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

WebBrowser::~WebBrowser()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Ends the browser before the members are destroyed, so that it isn't still using the profile
    // folder when m_profile removes it.
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool WebBrowser::open(
    const QString& page, const QString& title, QProcessEnvironment environment, AccessibilityClient& bus)
{
    if (!m_profile.isValid())
        return false;
    // Firefox applies user.js from its profile at startup, so the file must be complete before the
    // process starts.
    QFile prefs(m_profile.filePath(QStringLiteral("user.js")));
    if (!prefs.open(QIODevice::WriteOnly) || prefs.write(preferences) < 0)
        return false;
    prefs.close();
    // Its accessibility follows the desktop's; a screen reader's desktop has it on.
    environment.insert(QStringLiteral("GNOME_ACCESSIBILITY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("MOZ_CRASHREPORTER_DISABLE"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    // The first two options keep the page from being handed to a Firefox already running, whose
    // process id would not be the one looked up below.
    m_process.start(program,
        { QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"),
            m_profile.path(), QUrl::fromLocalFile(page).toString() });
    if (!m_process.waitForStarted(appWaitMs))
        return false;
    // A browser starts slowly, the more so on a loaded machine.
    const bool shown = waitUntil(
        [&] {
            // Looked up again on each poll, since the application, its frame and the document may
            // turn up at different times; a missing one means another try.
            const auto root = bus.applicationOf(m_process.processId());
            if (!root)
                return false;
            const auto frame = bus.find(*root, nameContaining(title, QStringLiteral("frame")));
            if (!frame)
                return false;
            for (const AccessibleObject& document :
                bus.findAll(*frame, byName(QString(), QStringLiteral("document web")))) {
                // A frame can hold more than one web document, so the one with the focus is taken:
                // that is where key presses go.
                if (bus.has(document, AccessibilityClient::focused)) {
                    m_document = document;
                    return true;
                }
            }
            return false;
        },
        120000);
    if (!shown) {
        const auto root = bus.applicationOf(m_process.processId());
        qWarning("Firefox never showed “%s” with the focus:\n%s\n%s", qPrintable(title),
            root ? qPrintable(bus.dump(*root, 12)) : "not on the accessibility bus", m_process.readAll().constData());
    }
    return shown;
}

bool WebBrowser::waitForSelection(AccessibilityClient& bus)
{
    return m_document && waitUntil([&] { return !bus.selections(*m_document).isEmpty(); });
}

} // namespace lectoria::test
