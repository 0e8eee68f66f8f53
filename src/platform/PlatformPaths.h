#pragma once

#include "config/PathScope.h"

#include <QString>

namespace vellumo {

// The user folders the program reads and writes. When the environment
// variable VELLUMO_SCRATCH_ROOT names a folder, every one of them is
// redirected under it, so tests and trials never touch the real ones: the
// root is the home folder, holding Documents, AppData/<identifier>, Desktop,
// Downloads, Pictures and Temp.
class PlatformPaths
{
public:
    static constexpr const char* kScratchRootVariable = "VELLUMO_SCRATCH_ROOT";
    static constexpr const char* kIdentifier = "com.kestrane.vellumo";

    static QString scratchRoot(); // empty when not redirected

    static QString documents();
    // The roaming application-data folder named after the identifier.
    static QString appData();
    static QString home();
    static QString desktop();
    static QString downloads();
    static QString pictures();
    static QString temp();

    // The folders above as the capability set's path variables.
    static ScopeVariables scopeVariables();
};

} // namespace vellumo
