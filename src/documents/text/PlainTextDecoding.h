#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace lectoria {

// The text of a plain-text file: a byte-order mark decides first, then valid UTF-8, then
// detection among `fallbackTextEncodings` (lossless conversions only), then Windows-1252.
// None when nothing fits.
std::optional<QString> decodePlainText(QByteArrayView data);

// Whether a decoded text is binary data rather than text: it holds a NUL, or more than one character
// in a hundred is a control character no text uses (a C0 control other than tab, the line breaks and
// escape).
bool looksBinary(QStringView text);
// The same of bytes before they are decoded, where it can be told at once: a zero code unit at an even
// offset, a NUL as UTF-16 and as any 8-bit text alike.
bool looksBinary(QByteArrayView data);

// ICU converter names of the encodings detection may choose, in order: Windows-1252, ISO Latin 1,
// Mac OS Roman, Windows-1251, Windows-1250, Shift JIS, EUC-JP, GB 18030, Big5, KOI8-R, EUC-KR.
const QStringList& fallbackTextEncodings();

// `data` converted from the named encoding, or none when a byte sequence is invalid or unmapped.
std::optional<QString> decodeStrictly(QByteArrayView data, const char* encoding);

// `data` converted from the named encoding, invalid sequences replaced; none for an unknown encoding.
std::optional<QString> decodeWithSubstitution(QByteArrayView data, const char* encoding);

// Whether the bytes are valid UTF-8 (and their text when they are).
std::optional<QString> decodeUTF8(QByteArrayView data);

} // namespace lectoria
