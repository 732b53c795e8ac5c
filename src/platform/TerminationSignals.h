#pragma once

#include <QObject>

class QSocketNotifier;

namespace lectoria {

// SIGTERM, SIGINT and SIGHUP end the application through its event loop instead of killing it:
// the handler only writes the signal's number into a pipe, whose reading end is watched on the GUI
// thread, so the quit runs as ordinary code there (the final save included). One per process; the
// default handlers return when it is destroyed.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace lectoria
