/*
 * Reads the files of an application home straight from disk, opening them afresh on each call, so
 * a result shows what is saved at that moment. A file that can't be opened gives an empty result,
 * not an error.
 */
#include "StoredLibrary.h"

#include <QFile>
#include <QJsonDocument>

namespace lectoria::test::storedlibrary {

namespace {

QJsonObject index(const AppHome& home)
{
    QFile file(home.libraryIndex());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Malformed JSON parses to a null document, whose object is empty.
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

QString lastOpenedID(const AppHome& home)
{
    return index(home).value(QStringLiteral("lastOpenedItemID")).toString();
}

QString text(const AppHome& home, const QJsonObject& reading)
{
    QFile file(home.libraryFolder() + QStringLiteral("/texts/") + reading.value(QStringLiteral("id")).toString()
        + QStringLiteral(".txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QJsonArray failures(const AppHome& home)
{
    QFile file(home.applicationSupport() + QStringLiteral("/Diagnostics/failures.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

} // namespace lectoria::test::storedlibrary
