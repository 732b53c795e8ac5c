#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The hand-written text forms that cache keys are made of.
namespace lectoria {

// One JSON string literal, quotation marks included: the quotation mark, reverse solidus and solidus
// are escaped, backspace, form feed, line feed, carriage return and tab take their short escapes, other
// controls below U+0020 and lone surrogates a \u escape with lower-case digits; everything else stands as
// itself. Never fails.
QString jsonStringLiteral(QStringView value);

// Each byte as two lower-case hexadecimal digits, in order.
QString hexString(QByteArrayView digest);

} // namespace lectoria
