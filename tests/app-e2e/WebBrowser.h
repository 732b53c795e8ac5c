#pragma once

#include "AccessibilityClient.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace lectoria::test {

// Firefox ESR showing one local page, with a private profile in a folder of its own and nothing it
// would fetch from the network; its accessibility is on, as a screen reader's desktop has it. The
// page's text is laid out as a browser does: each paragraph, heading and link an object embedded in
// the document's text. Ended when the object goes.
class WebBrowser {
public:
    // Why it cannot run here; empty when it can.
    static QString unavailableReason();

    // A page of a heading and two paragraphs, one with a link, written into `folder`; its path.
    static QString writeSamplePage(const QString& folder);
    static inline const QString samplePageTitle = QStringLiteral("Harbour Notes");
    // The page selected whole as Lectoria reads it: what it shows, a paragraph a block.
    static inline const QString samplePageReading = QStringLiteral(
        "Harbour Notes\n\nThe harbour was quiet that morning, and the fishing boats rocked against the pier.\n\n"
        "By noon the ferry had left for the islands, and the gulls had the quay to themselves.");
    WebBrowser();
    ~WebBrowser();
    WebBrowser(const WebBrowser&) = delete;
    WebBrowser& operator=(const WebBrowser&) = delete;

    // Starts it on the page in `environment` and waits until its window (titled after the page's
    // `title`) shows the page's document on the accessibility bus with the keyboard focus.
    bool open(const QString& page, const QString& title, QProcessEnvironment environment, AccessibilityClient& bus);
    qint64 pid() const { return m_process.processId(); }
    // Waits until the document holds a selection (after the keys that select it).
    bool waitForSelection(AccessibilityClient& bus);
    QByteArray output() { return m_process.readAll(); }

private:
    QTemporaryDir m_profile;
    QProcess m_process;
    std::optional<AccessibleObject> m_document;
};

} // namespace lectoria::test
