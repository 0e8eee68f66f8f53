/*
 * Picks one of four translation keys for a stored exception by rethrowing it to inspect its type.
 * Disk-full, read-only and access-denied ServiceErrors get their own keys, while a null pointer,
 * other ServiceError kinds and other exception types all get the general key.
 */
#include "platform/WriteFailureTexts.h"

#include "config/ServiceError.h"

namespace vellumo {

QString writeFailureText(const WriteFailureTexts& texts, const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ServiceError& e) {
        switch (e.kind()) {
        case ServiceError::Kind::DiskFull: return QString::fromLatin1(texts.diskFull);
        case ServiceError::Kind::ReadOnly: return QString::fromLatin1(texts.readOnly);
        case ServiceError::Kind::AccessDenied: return QString::fromLatin1(texts.accessDenied);
        default: break;
        }
    } catch (...) {
    }
    return QString::fromLatin1(texts.general);
}

} // namespace vellumo
