#include "shell/UpdateAlerts.h"

#include "platform/update/Updater.h"

#include "BuildConfig.h"

#include <QFileInfo>
#include <QMessageBox>

namespace lectoria {

UpdateAlerts::UpdateAlerts(Updater& updater, QObject* parent)
    : QObject(parent)
{
    connect(&updater, &Updater::didFindValidUpdate, this, [this](const UpdateItem& item, bool userInitiated) {
        if (userInitiated)
            show(QStringLiteral("A new version of Lectoria is available!"), foundText(item));
    });
    connect(&updater, &Updater::didNotFindUpdate, this, [this](bool userInitiated) {
        if (userInitiated)
            show(QStringLiteral("You’re up to date!"), upToDateText(QString::fromUtf8(BuildConfig::version)));
    });
    connect(&updater, &Updater::didFail, this, [this](const QString& message, bool userInitiated) {
        if (userInitiated)
            show(QStringLiteral("Update Error!"), message);
    });
}

UpdateAlerts::~UpdateAlerts()
{
    delete m_alert.data();
}

QString UpdateAlerts::foundText(const UpdateItem& item)
{
    return QStringLiteral("Lectoria %1 has been downloaded and its signature verified. It is in %2.")
        .arg(item.displayVersionString, QFileInfo(item.filePath).absolutePath());
}

QString UpdateAlerts::upToDateText(const QString& currentVersion)
{
    return QStringLiteral("Lectoria %1 is currently the newest version available.").arg(currentVersion);
}

void UpdateAlerts::show(const QString& title, const QString& text)
{
    delete m_alert.data();
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Software Update"), title);
    alert->setInformativeText(text);
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = alert;
    alert->show();
    alert->raise();
    alert->activateWindow();
}

} // namespace lectoria
