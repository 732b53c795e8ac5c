/*
 * Swaps four environment variables for folders under a temporary one, and puts them back on
 * destruction.
 */
#include "TempHome.h"

#include <QDir>

namespace lectoria::test {

TempHome::TempHome()
{
    const std::pair<const char*, QString> variables[] = {
        { "HOME", path() },
        { "XDG_DATA_HOME", dataHome() },
        { "XDG_CACHE_HOME", cacheHome() },
        { "XDG_CONFIG_HOME", configHome() },
    };
    for (const auto& [name, value] : variables) {
        // An unset variable is saved as nullopt, apart from one set to an empty value, so that the
        // destructor unsets it again.
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, QFile::encodeName(value));
    }
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

} // namespace lectoria::test
