#pragma once

#include "base/async/SharedResult.h"

#include <QCoroTask>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace lectoria {

// Asks the user whether to turn the desktop's assistive technologies on, which reading other
// applications' selections needs: what that changes for the whole desktop and how to undo it, with
// "Turn On" and "Not Now". One question at a time: asking while it is on screen brings it forward
// and waits for the same answer. GUI thread only.
class AccessibilityQuestion final : public QObject {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Turn on assistive technologies?");
    static const QString explanation;
    static inline const QString turnOnText = QStringLiteral("Turn On");
    static inline const QString notNowText = QStringLiteral("Not Now");

    explicit AccessibilityQuestion(QObject* parent = nullptr);
    ~AccessibilityQuestion() override;

    // True when the user chose "Turn On"; false for "Not Now", a closed window, or this object going.
    QCoro::Task<bool> ask();
    // The question on screen, if any.
    QMessageBox* box() const { return m_box; }
    // The question as it shows, not yet shown; for the gallery.
    static QMessageBox* makeBox(QWidget* parent = nullptr);

private:
    QPointer<QMessageBox> m_box;
    SharedResult<bool> m_answer;
};

} // namespace lectoria
