/*
 * Reads and writes view preferences through a cache in front of `QSettings`. A read looks in the
 * cache first and falls back to the store; a write updates both and then signals the key. The
 * typed `value` overloads turn whatever is stored into a usable value or the key's default.
 * `keepUnreadableFileAside` stands apart from any object and has to run before one opens the file.
 */
#include "ui/kit/Preferences.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/FileStamp.h"
#include "base/RegularFile.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

namespace lectoria {

namespace {

// Some thousand times what the preferences take.
constexpr qint64 maximumFileBytes = 1024 * 1024;

} // namespace

Preferences::Preferences(QObject* parent)
    : Preferences(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lectoria"),
                      QStringLiteral("Lectoria")),
        parent)
{
}

Preferences::Preferences(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

Preferences::~Preferences() = default;

void Preferences::keepUnreadableFileAside(QString path)
{
    if (path.isEmpty())
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/Lectoria/Lectoria.conf");
    const QFileInfo info(path);
    // `exists` follows links and is false for one whose target is gone, so links are asked about
    // separately.
    if (!info.exists() && !info.isSymLink())
        return;
    try {
        // Opening the file is the whole test: if the constructor does not throw, the file stays
        // where it is.
        const RegularFile settings(path, maximumFileBytes);
        return;
    } catch (const FileError& error) {
        if (error.code() == FileError::readNoPermission)
            return; // QSettings reads nothing from it either
    }
    const QString stem
        = info.path() + u'/' + info.completeBaseName() + QStringLiteral(".unreadable-") + fileNameStamp();
    try {
        // The first name has no number and later ones run from "-2" to "-100"; a name already
        // taken is passed over, so files set aside earlier survive.
        for (int attempt = 1; attempt <= 100; ++attempt)
            if (moveFileWithoutReplacing(path,
                    stem + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt)) + QStringLiteral(".conf")))
                return;
    } catch (const AppError&) {
        // Left in place: QSettings then fails on it as it would.
    }
}

void Preferences::sync()
{
    m_settings->sync();
}

QVariant Preferences::storedValue(const QString& key) const
{
    auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    const QVariant value = m_settings->value(key);
    // A missing key is cached too, as an invalid value, so it is looked up once. Later changes to
    // the file by others are not seen through this object.
    m_cache.insert(key, value);
    return value;
}

bool Preferences::value(const PreferenceKey<bool>& key) const
{
    const QVariant stored = storedValue(QString::fromLatin1(key.name));
    // A value set since launch is still a real bool in the cache.
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // Values read back from the file are text.
    const QString text = stored.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    // Reached for a missing key and for any other text, "1" included.
    return key.defaultValue;
}

double Preferences::value(const PreferenceKey<double>& key) const
{
    const QVariant stored = storedValue(QString::fromLatin1(key.name));
    bool ok = false;
    const double number = stored.toDouble(&ok);
    // The text "nan" or "inf" converts without error, so finiteness is checked as well.
    return ok && std::isfinite(number) ? number : key.defaultValue;
}

void Preferences::store(const QString& key, const QVariant& value)
{
    // Cached before the signal, so a slot that reads the key gets the new value.
    m_cache.insert(key, value);
    m_settings->setValue(key, value);
    Q_EMIT changed(key);
}

} // namespace lectoria
