/*
 * Turns errors into printable text, rethrowing a stored one to learn its type.
 */
#include "infra/error/error_text.h"

namespace ErrorText {

QString of(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

QString of(const std::exception_ptr& error)
{
    // Rethrowing a null pointer is undefined, so it is answered first.
    if (!error)
        return QStringLiteral("no error");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return of(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace ErrorText
