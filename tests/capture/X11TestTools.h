#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace lectoria::test {

// Presses or releases a key through XTest, as the user's hands would (keysym name: "Super_L").
bool setKeyDown(const QByteArray& keysymName, bool down);

// Owns the clipboard from a thread of its own, offering text and one more target that it then
// refuses to convert, as a broken application might.
class RefusingClipboardOwner {
public:
    explicit RefusingClipboardOwner(QString text);
    ~RefusingClipboardOwner();
    RefusingClipboardOwner(const RefusingClipboardOwner&) = delete;
    RefusingClipboardOwner& operator=(const RefusingClipboardOwner&) = delete;

    // Whether it took the clipboard.
    bool owns() const { return m_owning; }

private:
    void run();

    QString m_text;
    std::atomic<bool> m_owning = false;
    std::atomic<bool> m_ready = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

// A desktop clipboard manager on a thread of its own: asked to save the clipboard (SAVE_TARGETS),
// it copies the clipboard's text and reports success.
class FakeClipboardManager {
public:
    FakeClipboardManager();
    ~FakeClipboardManager();
    FakeClipboardManager(const FakeClipboardManager&) = delete;
    FakeClipboardManager& operator=(const FakeClipboardManager&) = delete;

    bool isRunning() const { return m_owning; }
    // The text it saved last (empty until asked).
    QString savedText() const;

private:
    void run();

    std::atomic<bool> m_owning = false;
    std::atomic<bool> m_ready = false;
    std::atomic<bool> m_stop = false;
    mutable std::mutex m_lock;
    QString m_saved;
    std::thread m_thread;
};

} // namespace lectoria::test
