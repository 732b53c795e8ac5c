// `lectoria --read-selection` as the tests run it: the bus name to send to is the first argument.
#include "capture/ReadSelectionClient.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    return lectoria::ReadSelectionClient::run(arguments.value(1));
}
