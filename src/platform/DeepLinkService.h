#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace vellumo {

class CapabilitySet;

// The deep links the program receives: the one it was started with and the
// ones later launches hand over to the running instance. A launch counts as a
// deep link only when its single argument is a URL of a registered scheme;
// anything else (no argument, several, another scheme, text that is not a
// URL) leaves the service as it was.
class DeepLinkService : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* DEFAULT_SCHEME = "vellumo";

    DeepLinkService(std::shared_ptr<const CapabilitySet> capabilities, QStringList schemes, QObject* parent);

    const QStringList& schemes() const { return m_schemes; }

    // The link of `arguments` (the program's path first, then the launch's
    // arguments), or nothing when the launch does not carry exactly one URL
    // of one of `schemes`.
    static std::optional<QString> deepLinkOf(const QStringList& arguments, const QStringList& schemes);

    // Reads the arguments of this process's own launch, before the interface
    // asks for them; announces nothing.
    void setLaunchArguments(const QStringList& arguments);

    // The URLs of the launch, or of the latest hand-over; absent when none
    // was a deep link. Throws ServiceError when window `main` may not ask.
    std::optional<QStringList> currentUrls() const;

    // The arguments of a later launch: a deep link replaces the current URLs
    // and is announced through newUrls.
    void handleArguments(const QStringList& arguments);

signals:
    void newUrls(const QStringList& urls);

private:
    std::shared_ptr<const CapabilitySet> m_capabilities;
    QStringList m_schemes;
    std::optional<QStringList> m_current;
};

} // namespace vellumo
