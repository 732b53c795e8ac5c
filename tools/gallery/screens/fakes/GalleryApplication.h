#pragma once

#include "FakeAudioQueuePlayer.h"
#include "FakeWorkspaceMonitor.h"
#include "ScriptedHTTPServer.h"
#include "TempHome.h"

#include "app/AppState.h"
#include "app/DesktopSettingsStore.h"
#include "app/Diagnostics.h"
#include "platform/desktop/URLOpener.h"
#include "platform/keyring/SecretBackend.h"

#include <map>
#include <memory>
#include <optional>

namespace lectoria::gallery {

// Keys kept in memory: the pictures never touch the user's keyring.
class MemorySecrets final : public SecretBackend {
public:
    std::optional<QByteArray> lookup(const QString& service, const QString& account) override;
    bool store(const QString& service, const QString& account, const QByteArray& secret) override;
    void clear(const QString& service, const QString& account) override;

private:
    std::map<std::pair<QString, QString>, QByteArray> m_items;
};

class NoBrowser final : public URLOpener {
public:
    void open(const QUrl&) override { }
};

// The application's coordinator in a private home over a scripted service (the signed-in user, and
// speech for any chunk: a tone with a word every quarter second), a silent audio engine whose clock
// the picture moves, and keys in memory.
class GalleryApplication {
public:
    explicit GalleryApplication(bool signedIn, const DesktopAppSettings& settings = {});
    ~GalleryApplication();

    // Plays the open reading for `seconds` of its audio, then pauses there.
    void playFor(double seconds);

    test::TempHome home;
    test::ScriptedHTTPServer server;
    MemorySecrets secrets;
    NoBrowser browser;
    DesktopSettingsStore settingsStore;
    std::unique_ptr<Diagnostics> diagnostics;
    test::FakeAudioQueuePlayer* engine = nullptr;
    std::unique_ptr<AppState> state;
};

} // namespace lectoria::gallery
