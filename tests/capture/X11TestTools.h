#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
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

} // namespace lectoria::test
