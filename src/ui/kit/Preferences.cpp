#include "ui/kit/Preferences.h"

#include <cmath>

namespace lectoria {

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
    m_cache.insert(key, value);
    return value;
}

bool Preferences::value(const PreferenceKey<bool>& key) const
{
    const QVariant stored = storedValue(QString::fromLatin1(key.name));
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // Values read back from the file are text.
    const QString text = stored.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return key.defaultValue;
}

double Preferences::value(const PreferenceKey<double>& key) const
{
    const QVariant stored = storedValue(QString::fromLatin1(key.name));
    bool ok = false;
    const double number = stored.toDouble(&ok);
    return ok && std::isfinite(number) ? number : key.defaultValue;
}

void Preferences::store(const QString& key, const QVariant& value)
{
    m_cache.insert(key, value);
    m_settings->setValue(key, value);
    Q_EMIT changed(key);
}

} // namespace lectoria
