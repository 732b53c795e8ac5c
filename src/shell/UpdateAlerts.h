#pragma once

#include "platform/update/UpdateItem.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace lectoria {

class Updater;

// The answers to a check for updates the user asked for: the verified download found, up to date,
// or why the check failed. Background checks show nothing.
class UpdateAlerts final : public QObject {
    Q_OBJECT
public:
    explicit UpdateAlerts(Updater& updater, QObject* parent = nullptr);
    ~UpdateAlerts() override;

    // The alert on screen, if any.
    QMessageBox* alert() const { return m_alert; }

    // An alert with `title` and `text` shown as plain text, not shown yet.
    static QMessageBox* makeAlert(const QString& title, const QString& text);
    static QString foundText(const UpdateItem& item);
    static QString upToDateText(const QString& currentVersion);

private:
    void show(const QString& title, const QString& text);

    QPointer<QMessageBox> m_alert;
};

} // namespace lectoria
