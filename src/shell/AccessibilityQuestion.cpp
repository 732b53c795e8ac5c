#include "shell/AccessibilityQuestion.h"

#include "ui/kit/Palette.h"

#include <QPushButton>

namespace lectoria {

const QString AccessibilityQuestion::explanation = QStringLiteral(
    "Lectoria reads the text you select in other apps through the desktop’s assistive technologies, "
    "which screen readers use too. Once they are on, apps describe their windows and text to them, in "
    "this session and the next ones.\n\n"
    "Accessibility › Screen Reader in GNOME’s Settings or KDE’s System Settings turns them on as well, "
    "together with the screen reader. To turn them off again, run:\n"
    "gsettings set org.gnome.desktop.interface toolkit-accessibility false");

AccessibilityQuestion::AccessibilityQuestion(QObject* parent)
    : QObject(parent)
{
}

AccessibilityQuestion::~AccessibilityQuestion()
{
    m_answer.setValue(false);
    delete m_box.data();
}

QMessageBox* AccessibilityQuestion::makeBox(QWidget* parent)
{
    auto* box
        = new QMessageBox(QMessageBox::Question, QStringLiteral("Lectoria"), title, QMessageBox::NoButton, parent);
    // Asked on its own, it is one of Lectoria's light windows; with an owner it takes the owner's.
    if (!parent)
        box->setPalette(Palette::qtPalette(ColorScheme::light));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(explanation);
    QPushButton* turnOn = box->addButton(turnOnText, QMessageBox::AcceptRole);
    QPushButton* notNow = box->addButton(notNowText, QMessageBox::RejectRole);
    box->setDefaultButton(turnOn);
    box->setEscapeButton(notNow);
    return box;
}

QCoro::Task<bool> AccessibilityQuestion::ask()
{
    if (!m_box) {
        m_answer = SharedResult<bool>();
        QMessageBox* box = makeBox();
        box->setAttribute(Qt::WA_DeleteOnClose);
        m_box = box;
        connect(box, &QMessageBox::finished, this, [this, box] {
            QAbstractButton* chosen = box->clickedButton();
            m_answer.setValue(chosen && box->buttonRole(chosen) == QMessageBox::AcceptRole);
        });
        // A closed window answers too (finished comes first when a button closed it).
        connect(box, &QObject::destroyed, this, [answer = m_answer]() mutable { answer.setValue(false); });
        box->show();
    }
    m_box->raise();
    m_box->activateWindow();
    // Only the shared answer is touched once it comes: this object may have gone by then.
    const SharedResult<bool> answer = m_answer;
    const bool agreed = co_await answer;
    co_return agreed;
}

} // namespace lectoria
