/*
 * Lays out a fixed-size widget with one line of text and a button, and ties it to the account at
 * both ends of the sign-in: a click begins the browser sign-in, and the account's change signal
 * closes the enclosing window.
 */
#include "shell/SignInPlaceholder.h"

#include "account/AccountManager.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lectoria {

SignInPlaceholder::SignInPlaceholder(AccountManager& account, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(440, 220);
    auto* layout = new QVBoxLayout(this);
    auto* line = new QLabel(QStringLiteral("Sign in to Lectoria to listen."), this);
    line->setAlignment(Qt::AlignCenter);
    auto* signIn = new QPushButton(QStringLiteral("Sign In"), this);
    signIn->setAccessibleName(signIn->text());
    layout->addStretch();
    layout->addWidget(line);
    layout->addWidget(signIn, 0, Qt::AlignCenter);
    layout->addStretch();
    // The lambda keeps a reference, so the account must outlive this widget; using the widget as
    // context ends the connection with it.
    connect(signIn, &QPushButton::clicked, this, [&account] { account.beginBrowserSignIn(BrowserSignInMode::signIn); });
    // The signal tells of a change, not its direction, so the state is read before closing.
    connect(&account, &AccountManager::isSignedInChanged, this, [this, &account] {
        if (account.isSignedIn() && window())
            window()->close();
    });
}

} // namespace lectoria
