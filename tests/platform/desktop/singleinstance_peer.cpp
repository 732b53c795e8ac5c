// The other process of the single-instance test. Modes:
//   send <folder> <message>   a later start: exits 0 when the running one took the message
//   raw <socket> <message>    writes the message straight to the socket (no check of the other end);
//                             exits 0 when a receipt came back
//   serve <folder>            the first start: prints "listening", then each message on a line
#include "platform/desktop/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>

#include <cstdio>

using namespace lectoria;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3)
        return 2;
    const QString mode = arguments[1];
    if (mode == u"send") {
        SingleInstance instance(QStringLiteral("lectoria"), arguments[2]);
        if (instance.start() != SingleInstance::Role::secondary)
            return 3;
        return instance.send(arguments.value(3).toUtf8()) ? 0 : 1;
    }
    if (mode == u"raw") {
        QLocalSocket socket;
        socket.connectToServer(arguments[2]);
        if (!socket.waitForConnected(5000))
            return 4;
        socket.write(arguments.value(3).toUtf8() + '\0');
        socket.waitForBytesWritten(5000);
        QByteArray answer = socket.readAll();
        while (!answer.contains('\n') && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        return answer == "ok\n" ? 0 : 1;
    }
    if (mode == u"serve") {
        SingleInstance instance(QStringLiteral("lectoria"), arguments[2], QLocalServer::WorldAccessOption);
        if (instance.start() != SingleInstance::Role::primary)
            return 5;
        QObject::connect(&instance, &SingleInstance::messageReceived, [](const QByteArray& message) {
            std::printf("%s\n", message.constData());
            std::fflush(stdout);
        });
        std::printf("listening\n");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    return 2;
}
