// Loads one paged document the way the library does and reports how it ended and the program's peak
// resident size, so that a test can bound the memory a hostile file takes. Started by
// tst_documentloader; prints the error's domain and code (or "loaded") and then the peak in KiB.

#include "TaskRunner.h"

#include "base/AppError.h"
#include "documents/loading/DocumentLoader.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

using namespace lectoria;

namespace {

// The peak resident size of this program since it started (VmHWM): unlike getrusage's maximum it
// leaves out the parent's pages the process had before exec.
long long peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (argc != 2)
        return 2;
    QString outcome = QStringLiteral("loaded");
    try {
        test::run(DocumentLoader::loadPaged(QString::fromLocal8Bit(argv[1])));
    } catch (const AppError& error) {
        outcome = error.domain() + u' ' + QString::number(error.code());
    }
    std::printf("%s\n%lld\n", qPrintable(outcome), peakResidentKiB());
    return 0;
}
