#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedWidget;

namespace lectoria {

class AccountManager;
class InkButton;
class Spinner;

// The sign-in window's page, 880 by 580: an artwork pane and, beside it, the welcome pane or,
// while the account waits for the browser, the waiting pane. It starts, reopens and cancels the
// account's browser sign-in and closes its window when the account becomes signed in; opened as
// a window of its own ("Sign In"), it comes to the front each time it is shown.
class SignInView : public QWidget {
    Q_OBJECT
public:
    // `webAddress` is the service's site named in the descriptions; empty: the build setting.
    explicit SignInView(AccountManager& account, QWidget* parent = nullptr, const QString& webAddress = {});

    static constexpr QSize kSize { 880, 580 };

    bool showsWaitingPane() const;
    QWidget* welcomePane() const { return m_welcome; }
    QWidget* waitingPane() const { return m_waiting; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeArtworkPane();
    QWidget* makeWelcomePane(const QString& webAddress);
    QWidget* makeWaitingPane(const QString& webAddress);
    QWidget* makeErrorLine(QLabel*& text);
    void sync();
    void finishSignIn();

    AccountManager& m_account;
    QStackedWidget* m_panes = nullptr;
    QWidget* m_welcome = nullptr;
    QWidget* m_waiting = nullptr;
    InkButton* m_signIn = nullptr;
    InkButton* m_createAccount = nullptr;
    InkButton* m_reopen = nullptr;
    QWidget* m_cancel = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_welcomeError = nullptr;
    QLabel* m_welcomeErrorText = nullptr;
    QWidget* m_waitingError = nullptr;
    QLabel* m_waitingErrorText = nullptr;
};

} // namespace lectoria
