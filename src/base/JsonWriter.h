#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QStringView>

#include <vector>

namespace lectoria {

// Writes compact JSON straight into bytes, keys in the order they are given: for large files that
// are saved often, where building a QJsonDocument first costs many times the writing.
class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next value belongs to this key of the enclosing object.
    void key(QStringView name);

    // A lone surrogate is written as U+FFFD: JSON readers refuse it. U+FEFF is escaped, as the
    // writers of Json.h do.
    void string(QStringView text);
    void integer(qint64 value);
    // The shortest text that reads back to the same double; a number JSON cannot hold becomes 0.
    void number(double value);
    void boolean(bool value);
    void null();
    // Any JSON value, objects and arrays included.
    void value(const QJsonValue& value);

    QByteArray take();

private:
    void beforeValue();

    QByteArray m_out;
    // Whether the open object or array still lacks its first element.
    std::vector<bool> m_empty;
    bool m_afterKey = false;
};

} // namespace lectoria
