#pragma once

#include "MemorySecretBackend.h"

#include <QSemaphore>
#include <QThread>

#include <atomic>

namespace lectoria::test {

// A keyring in memory whose reads wait until released, as a slow keyring's do: what waits for the
// stored tokens can be set up before they arrive. Link lectoria_platform_keyring.
class HeldSecretBackend final : public SecretBackend {
public:
    ~HeldSecretBackend() override
    {
        release();
        while (m_reading)
            QThread::yieldCurrentThread();
    }

    void release() { m_gate.release(1'000); }
    int reads() const { return m_reads; }

    std::optional<QByteArray> lookup(const QString& service, const QString& account) override
    {
        m_reading = true;
        m_gate.acquire();
        m_gate.release();
        std::optional<QByteArray> secret = m_items.lookup(service, account);
        ++m_reads;
        m_reading = false;
        return secret;
    }
    bool store(const QString& service, const QString& account, const QByteArray& secret) override
    {
        return m_items.store(service, account, secret);
    }
    void clear(const QString& service, const QString& account) override { m_items.clear(service, account); }

private:
    MemorySecretBackend m_items;
    QSemaphore m_gate;
    std::atomic<bool> m_reading = false;
    std::atomic<int> m_reads = 0;
};

} // namespace lectoria::test
