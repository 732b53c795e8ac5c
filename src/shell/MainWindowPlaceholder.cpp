/*
 * Shows a title and the last error, and opens the sign-in window for two separate reasons. A
 * changed prompt request opens it each time, while the launch offer opens it once, after the
 * session check has found nobody signed in. Signals from the application state and its account
 * drive both.
 */
#include "shell/MainWindowPlaceholder.h"

#include "app/AppState.h"
#include "app/WindowManager.h"
#include "ui/kit/UiFont.h"
#include "ui/kit/WindowOpener.h"

#include <QLabel>
#include <QVBoxLayout>

namespace lectoria {

// The request number present at construction counts as seen, so an earlier prompt does not open
// the sign-in window again when this widget is built anew.
MainWindowPlaceholder::MainWindowPlaceholder(const UiContext& context, bool isRunningTests, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_isRunningTests(isRunningTests)
    , m_seenPromptRequest(context.appState->signInPromptRequest())
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Lectoria"), this);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPixelSize(28);
    title->setFont(font);
    m_error = new QLabel(this);
    // An error containing markup characters is shown literally.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    layout->addStretch();
    layout->addWidget(title);
    layout->addWidget(m_error);
    layout->addStretch();

    AppState& state = *m_context.appState;
    connect(&state, &AppState::lastErrorMessageChanged, this, &MainWindowPlaceholder::sync);
    connect(&state, &AppState::signInPromptRequestChanged, this, [this] {
        const int request = m_context.appState->signInPromptRequest();
        // With 2 seen, a change to 3 opens the window; a change to 0 is only recorded.
        if (request >= 1 && request != m_seenPromptRequest && m_context.windowOpener) {
            m_context.windowOpener->openWindow(QStringLiteral("sign-in"));
            m_context.windowOpener->activateApplication();
        }
        m_seenPromptRequest = request;
    });
    connect(
        &state.account(), &AccountManager::hasCheckedSessionChanged, this, &MainWindowPlaceholder::offerSignInAtLaunch);
    connect(&state.account(), &AccountManager::isSignedInChanged, this, &MainWindowPlaceholder::offerSignInAtLaunch);
    // The session may have been checked before the signals were connected, so the present state is
    // examined once here.
    offerSignInAtLaunch();
    sync();
}

void MainWindowPlaceholder::sync()
{
    const std::optional<QString>& message = m_context.appState->lastErrorMessage();
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
}

void MainWindowPlaceholder::offerSignInAtLaunch()
{
    AccountManager& account = m_context.appState->account();
    WindowManager* manager = m_context.windowManager;
    if (!account.hasCheckedSession() || account.isSignedIn() || !manager || manager->hasOfferedSignInAtLaunch()
        || m_isRunningTests || !m_context.windowOpener)
        return;
    // The mark is kept in the window manager, so it outlives this widget, and it is set before
    // opening so that a signal raised meanwhile cannot offer twice.
    manager->setHasOfferedSignInAtLaunch(true);
    m_context.windowOpener->openWindow(QStringLiteral("sign-in"));
}

} // namespace lectoria
