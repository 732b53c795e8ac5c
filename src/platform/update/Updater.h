#pragma once

#include "platform/update/UpdateItem.h"

#include <QObject>
#include <QString>

namespace lectoria {

// The software-update machinery behind the update manager: it checks a feed on its own schedule
// once started and when the user asks, and reports what it found. Outcomes of a check the user
// asked for say so, so that only those are shown.
class Updater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the background checks.
    virtual void start() = 0;
    // A check the user asked for.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void didFindValidUpdate(const lectoria::UpdateItem& item, bool userInitiated);
    void didNotFindUpdate(bool userInitiated);
    // The check failed: the feed could not be read, or the download was refused.
    void didFail(const QString& message, bool userInitiated);
};

} // namespace lectoria
