#pragma once

#include <QString>

namespace vellumo {

// Where the project store reports the failures it handles, as the telemetry
// event "error.handled" (an operation and an "E_" code, never a message).
// Called on the library thread: an implementation hands the report over to
// its own thread.
//
// Operations and codes the store reports:
//   "save"    "E_TMP_HORS_PORTEE"  a project written directly because the
//                                  file scope refused its temporary file
//   "load"    "E_READ"             a project file that could not be read
//   "load"    "E_CORRUPT"          a project file that is not a valid project
//   "reindex" "E_DB"               re-indexing stopped by the database
class StoreTelemetry
{
public:
    virtual ~StoreTelemetry() = default;
    virtual void errorHandled(const QString& operation, const QString& code) = 0;
};

} // namespace vellumo
