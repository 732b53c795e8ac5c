#pragma once

#include <QWidget>

namespace lectoria {

class AccountManager;

// The sign-in window's content until its real page takes its place: a line and a button that starts
// the browser sign-in. The window closes once the account is signed in.
class SignInPlaceholder final : public QWidget {
    Q_OBJECT
public:
    explicit SignInPlaceholder(AccountManager& account, QWidget* parent = nullptr);
};

} // namespace lectoria
