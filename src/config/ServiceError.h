#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vellumo {

// The failure of a platform service call. Refusals by the capability set carry
// the exact texts callers recognise; other failures carry the system's reason.
class ServiceError : public std::exception
{
public:
    enum class Kind {
        CommandNotAllowed, // "Command <key> not allowed by ACL"
        ForbiddenPath,     // "forbidden path: <path>"
        UrlNotAllowed,     // "url not allowed on the configured scope: <url>"
        ProgramNotFound,   // "Scoped command <name> not found"
        TargetNotAllowed,  // a link the shell may not open
        NotFound,          // the file or folder does not exist
        // File failures the user can act on, told apart from other Io ones.
        DiskFull,          // no space left on the disk, or the quota is used up
        ReadOnly,          // the disk is mounted read-only
        AccessDenied,      // the system refuses access to the file or folder
        Io,
        Network,
        Aborted,
    };

    ServiceError(Kind kind, QString message);

    static ServiceError commandNotAllowed(const QString& key);
    static ServiceError forbiddenPath(const QString& path);
    static ServiceError urlNotAllowed(const QString& url);
    static ServiceError programNotFound(const QString& name);

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    QString m_message;
    std::string m_what;
};

// Whether a failure is the HTTP service refusing a URL outside its scope
// (the request never left), as opposed to a peer that did not answer: a
// ServiceError of kind UrlNotAllowed, or any error whose text holds the
// refusal.
bool isScopeRefusal(const QString& message);
bool isScopeRefusal(const std::exception& error);
bool isScopeRefusal(const std::exception_ptr& error);

} // namespace vellumo
