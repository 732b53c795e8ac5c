#pragma once

#include "ui/kit/UiContext.h"

#include <QWidget>

class QLabel;

namespace lectoria {

// The main window's content until the library screen takes its place: the application's name and
// the last error. Like the real content it offers the sign-in window once per launch when nobody is
// signed in, and opens it when speech asks for sign-in.
class MainWindowPlaceholder final : public QWidget {
    Q_OBJECT
public:
    MainWindowPlaceholder(const UiContext& context, bool isRunningTests, QWidget* parent = nullptr);

private:
    void sync();
    void offerSignInAtLaunch();

    UiContext m_context;
    bool m_isRunningTests;
    int m_seenPromptRequest;
    QLabel* m_error = nullptr;
};

} // namespace lectoria
