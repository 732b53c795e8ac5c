#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace lectoria::test {

// What the browser does with the sign-in page it was opened on: submits the form with `email` and
// reads the redirect back to the application without following it. The redirect's URL.
QCoro::Task<QUrl> submitSignInPage(QUrl page, QString email);

} // namespace lectoria::test
