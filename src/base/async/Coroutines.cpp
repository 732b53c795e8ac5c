#include "base/async/Coroutines.h"

namespace lectoria {

Q_LOGGING_CATEGORY(lcAsync, "lectoria.async")

namespace detail {

void logDetachedFailure(const char* owner, std::exception_ptr failure)
{
    // Domain and code only: a description may quote a server's or a file's text.
    QString description;
    try {
        std::rethrow_exception(failure);
    } catch (const AppError& error) {
        description = error.domain() + u' ' + QString::number(error.code());
    } catch (const std::exception& error) {
        description = QString::fromLocal8Bit(error.what());
    } catch (...) {
        description = QStringLiteral("an unknown exception");
    }
    qCWarning(lcAsync).noquote() << "A detached task of" << owner << "failed:" << description;
}

} // namespace detail

} // namespace lectoria
