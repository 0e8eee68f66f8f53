/*
 * Reads a stored millisecond time, accepting either integer or decimal text.
 */
#include "library/CatalogStorageKeys.h"

#include <cmath>

namespace vellumo {

qint64 storedMs(const LocalStorage& storage, const char* key)
{
    const auto value = storedItem(storage, key);
    if (!value)
        return 0;
    bool ok = false;
    const qint64 ms = value->trimmed().toLongLong(&ok);
    if (ok)
        return ms;
    // A decimal such as "1.7e12" fails toLongLong but parses here, truncating to 1700000000000;
    // NaN or infinity gives 0.
    const double d = value->trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? qint64(d) : 0;
}

} // namespace vellumo
