#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

namespace lectoria {

// The stored form of an identifier: 36 characters in 8-4-4-4-12 groups, upper case. QUuid prints
// lower case, and files are named after this form, so every writer goes through here.
QString uuidText(const QUuid& id);

// Only the 36-character hyphenated form, in either case; braces, URNs and other lengths give none.
std::optional<QUuid> uuidFromText(QStringView text);

} // namespace lectoria
