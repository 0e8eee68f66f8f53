/*
 * Makes random UUID strings through Qt in lower case without braces, and checks that an id is one
 * to 128 characters long and uses only ASCII letters, digits, underscores and hyphens.
 */
#include "core/Ids.h"

#include <QUuid>

namespace vellumo {

std::string newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

bool isSafeId(std::string_view id)
{
    if (id.empty() || id.size() > 128)
        return false;
    for (char c : id) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace vellumo
