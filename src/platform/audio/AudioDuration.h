#pragma once

#include <QCoroTask>
#include <QString>

namespace lectoria {

// The exact duration in seconds of an MP3 file (encoder delay and padding removed), read without
// playing it. Throws FileError or AudioError.
double readAudioDuration(const QString& path);

// The same, measured on a worker thread so the caller's thread never reads the file.
QCoro::Task<double> audioDuration(QString path);

} // namespace lectoria
