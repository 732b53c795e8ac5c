/*
 * Builds the account, library, speech loader and player, then carries commands between them.
 * Captures, pasted text and documents go to the library, and each new item that comes back is
 * selected in the player and stored as the last opened one. Callbacks bring results back:
 * positions go from the player to the library, and failures other than a needed sign-in end in
 * reportError, which records them and sets the message shown. Coroutines that use members after a
 * wait test a guarded pointer to the state first. Settings changes all pass through
 * updateSettings, which publishes and saves them before updating the player.
 */
#include "app/AppState.h"

#include "account/SessionAuthTokenProvider.h"
#include "app/DesktopSettingsStore.h"
#include "app/DesktopVoice.h"
#include "app/Diagnostics.h"
#include "app/DocumentChooser.h"
#include "app/UserFacingErrorMessage.h"
#include "base/AppError.h"
#include "base/PathExtension.h"
#include "base/async/Spawn.h"
#include "base/network/SharedAPISession.h"
#include "capturetypes/CaptureError.h"
#include "documents/PagedDocument.h"
#include "platform/audio/AudioError.h"
#include "platform/a11y/AccessibilityTrust.h"
#include "platform/audio/PulseAudioQueuePlayer.h"
#include "platform/desktop/DesktopURLOpener.h"
#include "speech/ChunkAudioLoader.h"
#include "speech/SpeechAudioCache.h"
#include "speech/SpeechService.h"
#include "speech/SpeechServiceError.h"

#include "BuildConfig.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

namespace lectoria {

namespace {

// What the failure log keeps of an exception that is not one of ours: its kind, and no text.
const QString unexpectedErrorDomain = QStringLiteral("LectoriaMac.UnexpectedError");

TextCaptureRequest textRequest(TextCaptureRequest::Source source, QString text)
{
    TextCaptureRequest request;
    request.source = source;
    request.text = std::move(text);
    // The time of the request, taken before the library starts its work on it.
    request.createdAt = QDateTime::currentDateTimeUtc();
    return request;
}

} // namespace

AppState::AppState(DesktopSettingsStore& settingsStore, QObject* parent)
    : AppState(settingsStore, Environment(), parent)
{
}

AppState::AppState(DesktopSettingsStore& settingsStore, Environment environment, QObject* parent)
    : QObject(parent)
    , m_settingsStore(settingsStore)
    , m_diagnostics(environment.diagnostics ? environment.diagnostics : &Diagnostics::shared())
    , m_clipboard(environment.clipboard)
    , m_documentChooser(environment.documentChooser)
    , m_systemSound(environment.systemSound)
    , m_accessibilityTrust(environment.accessibilityTrust)
{
    // Defaults when the file cannot be read; the file stays as it is until the next settings change.
    std::exception_ptr settingsFailure;
    try {
        m_settings = m_settingsStore.load();
    } catch (...) {
        // Kept until the end of the constructor, where it is reported once all the objects are
        // built and connected.
        settingsFailure = std::current_exception();
        m_settings = DesktopAppSettings();
    }

    const QUrl baseURL
        = environment.apiBaseURL.isEmpty() ? QUrl(QString::fromUtf8(BuildConfig::apiBaseURL)) : environment.apiBaseURL;
    URLOpener* urlOpener = environment.urlOpener;
    if (!urlOpener) {
        // The member is declared before the account, so the account, which is given a reference to
        // the opener, is destroyed first.
        m_ownedURLOpener = std::make_unique<DesktopURLOpener>();
        urlOpener = m_ownedURLOpener.get();
    }
    m_account = std::make_unique<AccountManager>(baseURL, *urlOpener, std::move(environment.accountOptions));
    m_library = std::make_unique<LibraryStore>();

    auto cache = std::make_shared<SpeechAudioCache>();
    // Takes the account's session, so the account has to be built before the speech objects.
    auto tokenProvider = std::make_shared<SessionAuthTokenProvider>(m_account->session());
    auto service = std::make_shared<SpeechService>(
        SpeechService::chunkEndpoint(baseURL), sharedAPISession(), std::move(tokenProvider));
    // The player is given a reference to the loader. m_loader is declared before m_playback, so it
    // outlives the player.
    m_loader = std::make_unique<ChunkAudioLoader>(std::move(cache), std::move(service));

    std::unique_ptr<AudioQueuePlayer> engine = std::move(environment.audioEngine);
    if (!engine)
        engine = std::make_unique<PulseAudioQueuePlayer>();
    // A plain pointer is enough for the content loader: m_library is declared before m_playback,
    // so the library exists for as long as the player does.
    LibraryStore* library = m_library.get();
    // Not a coroutine itself: the library's own task carries the item, whatever happens to this function.
    PlaybackModel::ContentLoader loadPlaybackContent
        = [library](LibraryItem item) { return library->loadContent(std::move(item)); };
    // Voice and speed come from the settings just loaded, so the player starts with them without a
    // call to updateSettings.
    m_playback = std::make_unique<PlaybackModel>(*m_loader, m_settings.selectedVoiceID, std::move(loadPlaybackContent),
        m_settings.playbackSpeed, std::move(engine));

    // Null once the state has been destroyed, so a callback that still holds it then does nothing.
    const QPointer<AppState> self(this);
    m_library->onPersistenceError = [self](std::exception_ptr error) {
        if (self)
            self->reportPersistenceError(std::move(error));
    };
    // Connects the two without either knowing the other: an offset the player commits becomes the
    // item's resume offset in the library.
    m_playback->onCommitPosition = [weakLibrary = QPointer<LibraryStore>(library)](const QUuid& itemID, qint64 offset) {
        if (weakLibrary)
            weakLibrary->setResumeOffset(offset, itemID);
    };
    m_playback->onError = [self](std::exception_ptr error) {
        if (self)
            self->handlePlaybackError(std::move(error));
    };
    m_playback->onPlaying = [self] {
        if (self)
            self->clearErrorOnPlaying();
    };
    // The sound output back clears the line that said it was gone, whatever plays or not.
    connect(&m_playback->player().engine(), &AudioQueuePlayer::outputAvailabilityChanged, this, [this](bool available) {
        // Other messages stay, since the return of the sound output says nothing about them.
        if (available && m_lastErrorIsSoundOutput)
            setLastErrorMessage(std::nullopt);
    });
    // The trust outlives the state, so the callback left in it must test the guarded pointer.
    if (m_accessibilityTrust) {
        m_accessibilityTrust->onGranted = [self] {
            if (self)
                self->accessibilityTrustWasGranted();
        };
    }

    // Nothing outside can be connected to the signals yet, so a message set here is found through
    // lastErrorMessage.
    if (settingsFailure)
        reportError(settingsFailure);

    // Both begin once the event loop is free, the session first.
    AccountManager* account = m_account.get();
    spawn(account, [account](CancellationToken) { return account->restoreSession(); });
    spawn(this, [this](CancellationToken) { return loadLibraryAtStart(); });
}

AppState::~AppState() = default;

QCoro::Task<void> AppState::loadLibraryAtStart()
{
    const QPointer<AppState> self(this);
    auto loading = m_library->load();
    co_await std::move(loading);
    if (self)
        self->restoreLastOpenedItem();
}

void AppState::restoreLastOpenedItem()
{
    // A reading opened during start-up (a capture, the user) wins.
    if (m_playback->item())
        return;
    const std::optional<QUuid>& lastOpened = m_library->lastOpenedItemID();
    if (!lastOpened)
        return;
    // The remembered id may name an item the library does not hold; the player is then left empty.
    if (const std::optional<LibraryItem> item = m_library->item(*lastOpened))
        m_playback->select(*item);
}

void AppState::setLastErrorMessage(std::optional<QString> message)
{
    // Reset even when the text is unchanged, because the same sentence may now come from another
    // cause. handlePlaybackError sets the flag again after this call.
    m_lastErrorIsSoundOutput = false;
    if (message == m_lastErrorMessage)
        return;
    m_lastErrorMessage = std::move(message);
    Q_EMIT lastErrorMessageChanged();
}

void AppState::reportError(const AppError& error)
{
    m_diagnostics->record(error);
    setLastErrorMessage(userFacingErrorMessage(error));
}

void AppState::accessibilityTrustWasGranted()
{
    // The message is recognised by its text: only the sentence this error would produce is
    // cleared, and any other stays.
    if (m_lastErrorMessage == userFacingErrorMessage(CaptureError(CaptureError::Case::accessibilityPermissionRequired)))
        setLastErrorMessage(std::nullopt);
    Q_EMIT accessibilityTrustGranted();
}

void AppState::reportError(std::exception_ptr error)
{
    // A null pointer means nothing was thrown, and passing it to std::rethrow_exception would be
    // undefined.
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const AppError& appError) {
        reportError(appError);
    } catch (...) {
        // Its text was never meant for the user: the generic sentence.
        reportError(AppError(unexpectedErrorDomain, 0, QString()));
    }
}

void AppState::reportPersistenceError(std::exception_ptr error)
{
    reportError(std::move(error));
}

QCoro::Task<std::optional<LibraryItem>> AppState::readCapture(TextCaptureRequest request)
{
    const QPointer<AppState> self(this);
    std::optional<LibraryItem> item;
    std::exception_ptr failure;
    auto adding = m_library->addCapture(std::move(request));
    try {
        item = co_await std::move(adding);
    } catch (...) {
        // Only kept here. The state may have been destroyed during the wait, so reporting has to
        // come after the test of self.
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (!item) {
        reportError(failure);
        co_return std::nullopt;
    }
    openNewReading(*item);
    co_return item;
}

void AppState::openNewReading(const LibraryItem& item)
{
    // Cleared before the selection, so that an error raised by selecting the item is not wiped
    // out.
    setLastErrorMessage(std::nullopt);
    m_playback->select(item);
    m_library->setLastOpenedItemID(item.id);
}

void AppState::deleteItem(const LibraryItem& item)
{
    const std::optional<LibraryItem>& current = m_playback->item();
    // The player lets go of the item first, so it never holds a reading that the library has
    // already removed.
    if (current && current->id == item.id)
        m_playback->clear();
    m_library->remove(item);
}

void AppState::deleteItem(const QUuid& itemID)
{
    if (const std::optional<LibraryItem> item = m_library->item(itemID))
        deleteItem(*item);
    else if (const std::optional<LibraryItem>& current = m_playback->item(); current && current->id == itemID)
        deleteItem(*current);
}

double AppState::readingProgress(const LibraryItem& item) const
{
    const std::optional<LibraryItem>& current = m_playback->item();
    const bool isCurrent = current && current->id == item.id;
    const qint64 length = isCurrent ? m_playback->documentLength() : item.measurements.length;
    // Empty text, or a length not known yet, counts as no progress; this also keeps zero out of
    // the division.
    if (length < 1)
        return 0;
    // The live playhead is used for the current reading because the stored offset changes only
    // when a position is committed. Position 50 of 200 gives 0.25, and 210 of 200 is capped at 1.
    const qint64 position = isCurrent ? m_playback->playhead() : item.resumeOffset;
    return std::min(1.0, static_cast<double>(position) / static_cast<double>(length));
}

QCoro::Task<void> AppState::setReadEdges(std::set<PDFPageEdge> edges, QUuid itemID)
{
    const QPointer<AppState> self(this);
    const std::optional<LibraryItem>& current = m_playback->item();
    // The library carries the latest position over to the rebuilt text.
    if (current && current->id == itemID)
        m_playback->commitPosition();

    // Stays empty when the library answers with nothing; without a failure, neither the player nor
    // the message is then touched.
    std::optional<std::pair<LibraryItem, ReadingContent>> changed;
    std::exception_ptr failure;
    auto setting = m_library->setReadEdges(std::move(edges), itemID);
    try {
        changed = co_await std::move(setting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        reportError(failure);
    else if (changed)
        m_playback->contentChanged(changed->first, changed->second);
}

void AppState::resetReader()
{
    updateSettings([](DesktopAppSettings& settings) {
        // A fresh object supplies the default values. Only the two font settings are copied from
        // it, so voice and speed stay as chosen.
        const DesktopAppSettings defaults;
        settings.readerFontFamily = defaults.readerFontFamily;
        settings.readerFontSize = defaults.readerFontSize;
    });
}

void AppState::selectVoice(const QString& voiceID)
{
    // Capturing by reference works because updateSettings runs the change before it returns and
    // does not keep it.
    updateSettings([&voiceID](DesktopAppSettings& settings) { settings.selectedVoiceID = voiceID; });
}

void AppState::selectVoice(const DesktopVoice& voice)
{
    selectVoice(voice.id);
}

void AppState::setPlaybackSpeed(double speed)
{
    updateSettings([speed](DesktopAppSettings& settings) { settings.playbackSpeed = speed; });
}

void AppState::updateSettings(const SettingsChange& change)
{
    // Both copies are needed: the change works on one, so an exception from it leaves m_settings
    // as it was, and the other shows afterwards which values differ.
    const DesktopAppSettings old = m_settings;
    DesktopAppSettings updated = old;
    change(updated);
    // Sanitised before the comparison, so a value that is corrected back to the current one causes
    // no signal and no write.
    updated = updated.sanitized();
    if (updated == old)
        return;

    // Assigned before the signal, so a slot that reads settings() gets the new values.
    m_settings = updated;
    Q_EMIT settingsChanged();

    // Without a settings folder nothing is written, and the folder's failure is shown again.
    m_settingsStore.save(updated);
    // A failed save does not undo the change: it stays in force in memory and still reaches the
    // player below.
    if (const std::optional<QString>& failure = m_settingsStore.lastPersistenceError())
        setLastErrorMessage(cleanedErrorDescription(*failure));

    // Speed and voice are passed on only when they differ, so a font change does not disturb the
    // player.
    if (updated.playbackSpeed != old.playbackSpeed)
        m_playback->player().setRate(static_cast<float>(updated.playbackSpeed));
    if (updated.selectedVoiceID != old.selectedVoiceID)
        m_playback->setVoice(updated.selectedVoiceID);
}

void AppState::handlePlaybackError(std::exception_ptr error)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const SpeechServiceError& speechError) {
        // Returns before reportError, so a needed sign-in is neither recorded nor shown as a
        // message. The other cases of this error leave the try block and are reported below, like
        // every other exception.
        if (speechError.errorCase() == SpeechServiceError::Case::signInRequired) {
            ++m_signInPromptRequest;
            Q_EMIT signInPromptRequestChanged();
            return;
        }
    } catch (...) {
    }
    reportError(error);
    // Must follow reportError, which clears this flag through setLastErrorMessage.
    m_lastErrorIsSoundOutput = AudioError::isOutputFailure(error);
}

void AppState::clearErrorOnPlaying()
{
    setLastErrorMessage(std::nullopt);
}

QCoro::Task<bool> AppState::readClipboard()
{
    QClipboard* clipboard = m_clipboard ? m_clipboard : QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    // No text at all (an image, copied files) is told apart from empty text: only the latter goes on
    // to the library. `hasText` would count a list of file URLs as text.
    const QStringList formats = data ? data->formats() : QStringList();
    // A prefix test, so that a format with parameters such as "text/plain;charset=utf-8" counts
    // too.
    const bool hasPlainText = std::any_of(formats.cbegin(), formats.cend(),
        [](const QString& format) { return format.startsWith(QStringLiteral("text/plain")); });
    if (!hasPlainText) {
        reportError(CaptureError(CaptureError::Case::clipboardUnavailable));
        co_return false;
    }
    // The text is taken out before the wait, since the clipboard owns the data and its contents
    // may change meanwhile.
    auto reading = readCapture(textRequest(TextCaptureRequest::Source::clipboard, data->text()));
    const std::optional<LibraryItem> item = co_await std::move(reading);
    co_return item.has_value();
}

QCoro::Task<bool> AppState::readPastedText(QString text)
{
    auto reading = readCapture(textRequest(TextCaptureRequest::Source::manualPaste, std::move(text)));
    const std::optional<LibraryItem> item = co_await std::move(reading);
    co_return item.has_value();
}

QCoro::Task<bool> AppState::openDocuments(QList<QUrl> urls)
{
    // The list is a by-value parameter and lives in the coroutine's frame, so the loop's
    // references stay valid across each wait.
    const QPointer<AppState> self(this);
    LibraryStore* library = m_library.get();
    bool opened = false;
    for (const QUrl& url : urls) {
        // Lower-cased, so a file ending in ".PDF" also goes to importPDF; anything else goes to
        // importDocument.
        const bool isPDF = pathExtension(url.fileName()).toLower() == QStringLiteral("pdf");
        std::optional<LibraryItem> item;
        std::exception_ptr failure;
        auto importing = isPDF ? library->importPDF(url) : library->importDocument(url);
        try {
            item = co_await std::move(importing);
        } catch (...) {
            failure = std::current_exception();
        }
        // The answer is a local value, so files opened before the state went away still count.
        if (!self)
            co_return opened;
        if (item) {
            openNewReading(*item);
            opened = true;
        } else {
            reportError(failure);
        }
    }
    co_return opened;
}

QCoro::Task<QList<QUrl>> AppState::chooseDocuments()
{
    if (!m_documentChooser)
        co_return QList<QUrl>();
    auto choosing = m_documentChooser->chooseFiles(openDocumentsTitle, supportedDocumentTypes());
    co_return co_await std::move(choosing);
}

void AppState::prepareToQuit()
{
    // Comes before the flush: the commit passes the offset to the library through
    // onCommitPosition, so the final save can include it.
    m_playback->commitPosition();
    // The failure has just been recorded and shown; the window may be gone with the next event.
    if (!m_library->flush())
        m_librarySaveFailureAtQuit
            = QStringLiteral("Lectoria could not save your library. ") + m_lastErrorMessage.value_or(QString());
    // A failure of that save was just handed to the failure log's queue; the process may end as soon
    // as this returns.
    m_diagnostics->waitForIdle(diagnosticsDrainTimeout);
}

} // namespace lectoria
