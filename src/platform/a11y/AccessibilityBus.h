#pragma once

#include "platform/a11y/AccessibleObject.h"
#include "platform/a11y/AccessibleStates.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace lectoria {

// A private connection to the session's accessibility bus (AT-SPI2), asking applications about
// their accessible objects. Every call carries the same explicit timeout; a peer that lets one call
// time out is not asked again until `forgetUnanswered`, so one hung application costs one timeout,
// not one per question. All calls are made and answered on the thread that connected.
class AccessibilityBus {
public:
    struct Action {
        QString name;
        // As the toolkit writes it: "Ctrl+C" (Qt), "<Primary>c" or "c;<Alt>e:c;<Primary>c" (GTK).
        QString keyBinding;

        bool operator==(const Action&) const = default;
    };

    enum class ActionOutcome {
        performed,
        // The request may have reached the application (no answer in time, or the link broke).
        uncertain,
        // The application refused it, or it was never sent.
        notPerformed,
    };

    // Nothing when the session has no accessibility bus.
    static QCoro::Task<std::unique_ptr<AccessibilityBus>> connect(std::chrono::milliseconds callTimeout);
    // The address of the session's accessibility bus: $AT_SPI_BUS_ADDRESS, else what the session bus's
    // launcher answers; empty when there is none.
    static QCoro::Task<QString> address(std::chrono::milliseconds timeout);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool isConnected() const { return m_connection.isConnected(); }
    void forgetUnanswered() { m_unanswered.clear(); }
    // A peer that left the bus: its name is never given again.
    void forgetPeer(const QString& service) { m_unanswered.erase(service); }

    // The application roots the registry knows, in its order.
    QCoro::Task<std::vector<AccessibleObject>> applications();
    // The process behind a connection on the bus.
    QCoro::Task<std::optional<qint64>> processOf(const QString& service);
    QCoro::Task<std::optional<std::vector<AccessibleObject>>> children(const AccessibleObject& object);
    QCoro::Task<std::optional<quint32>> role(const AccessibleObject& object);
    QCoro::Task<std::optional<AccessibleStates>> states(const AccessibleObject& object);
    // The object's selected text (several selections joined by line breaks); empty when nothing is
    // selected; nothing when the object has no text. Embedded objects (U+FFFC: a web page's
    // paragraphs, links, list items) are replaced by their own text, as screen readers read them:
    // what the object selected in each, and those shown as blocks set apart by a blank line.
    QCoro::Task<std::optional<QString>> selectedText(const AccessibleObject& object);
    QCoro::Task<std::optional<std::vector<Action>>> actions(const AccessibleObject& object);
    QCoro::Task<ActionOutcome> doAction(const AccessibleObject& object, int index);
    // The object's accessible name.
    QCoro::Task<std::optional<QString>> name(const AccessibleObject& object);
    // The object's attributes ("display" → "block", "tag" → "p", …); nothing when unreadable.
    QCoro::Task<std::optional<QMap<QString, QString>>> attributes(const AccessibleObject& object);

    // How many embedded objects one reading of a selection resolves at most, and how deep.
    static constexpr int maxEmbeddedObjects = 1000;
    static constexpr int maxEmbeddingDepth = 32;

    // Asks the applications to send an event ("window:activate"); toolkits send only those that
    // someone registered for.
    QCoro::Task<bool> registerEvent(const QString& event);
    // Delivers the event signals of every application (`interface` "org.a11y.atspi.Event.Window",
    // `member` "Activate") to `slot`, which takes a QDBusMessage.
    bool subscribe(const QString& interface, const QString& member, QObject* receiver, const char* slot);
    // Delivers the bus's NameOwnerChanged (name, old owner, new owner) to `slot`, which takes three
    // QStrings: a peer whose new owner is empty has left the bus.
    bool subscribeToOwnerChanges(QObject* receiver, const char* slot);

private:
    struct Resolution {
        int objectsLeft = maxEmbeddedObjects;
    };
    // The selected ranges of the object, in characters; nothing when it has no text.
    QCoro::Task<std::optional<std::vector<std::pair<int, int>>>> selections(const AccessibleObject& object);
    QCoro::Task<std::optional<QString>> text(const AccessibleObject& object, int start, int end);
    // The text from `start` to `end` (-1: its end) with its embedded objects resolved.
    QCoro::Task<QString> resolvedText(
        const AccessibleObject& object, int start, int end, Resolution& resolution, int depth);
    // What the object selected, else all its text, resolved; empty for an object without text.
    QCoro::Task<QString> embeddedText(const AccessibleObject& object, Resolution& resolution, int depth);
    // The object embedded at a character of the object's text: the hypertext's link there, else
    // the child of the same rank among the embedded characters.
    QCoro::Task<std::optional<AccessibleObject>> embeddedObject(const AccessibleObject& object, int offset);
    QCoro::Task<bool> isShownAsBlock(const AccessibleObject& object);

    AccessibilityBus(QDBusConnection connection, QString name, std::chrono::milliseconds callTimeout);
    // The reply or error; nothing when it was not sent (a peer that let a call time out).
    QCoro::Task<std::optional<QDBusMessage>> send(QDBusMessage message);
    // The reply's arguments when it is one.
    QCoro::Task<std::optional<QList<QVariant>>> call(QDBusMessage message);

    QDBusConnection m_connection;
    QString m_name;
    std::chrono::milliseconds m_timeout;
    std::set<QString> m_unanswered;
};

} // namespace lectoria
