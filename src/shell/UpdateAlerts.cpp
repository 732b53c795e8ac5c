#include "shell/UpdateAlerts.h"

#include "platform/update/Updater.h"
#include "ui/kit/Palette.h"

#include "BuildConfig.h"

#include <QFileInfo>
#include <QLabel>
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

QMessageBox* UpdateAlerts::makeAlert(const QString& title, const QString& text)
{
    auto* alert = new QMessageBox(QMessageBox::Information, QStringLiteral("Software Update"), title);
    // A window of its own, light as Lectoria's other windows.
    alert->setPalette(Palette::qtPalette(ColorScheme::light));
    alert->setInformativeText(text);
    // The texts come from the feed: never markup, never a link. The informative text's label is made
    // by the box itself, with rich text detected and links opened; every label is set plain.
    alert->setTextFormat(Qt::PlainText);
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    return alert;
}

void UpdateAlerts::show(const QString& title, const QString& text)
{
    delete m_alert.data();
    QMessageBox* alert = makeAlert(title, text);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    m_alert = alert;
    alert->show();
    alert->raise();
    alert->activateWindow();
}

} // namespace lectoria
