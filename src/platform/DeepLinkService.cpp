/*
 * Picks a deep link out of launch arguments and keeps the latest one as the current URLs: the
 * process's own launch is recorded silently, later hand-overs are also announced through newUrls,
 * and reading the current URLs needs the deep-link get_current command.
 */
#include "platform/DeepLinkService.h"

#include "config/CapabilitySet.h"
#include "config/ServiceError.h"

#include <QUrl>

namespace vellumo {

DeepLinkService::DeepLinkService(std::shared_ptr<const CapabilitySet> capabilities, QStringList schemes,
                                 QObject* parent)
    : QObject(parent)
    , m_capabilities(std::move(capabilities))
    , m_schemes(std::move(schemes))
{
}

std::optional<QString> DeepLinkService::deepLinkOf(const QStringList& arguments, const QStringList& schemes)
{
    // Index 0 is the program path, so exactly two entries means a single argument: [path, link]
    // passes, [path] or [path, a, b] do not.
    if (arguments.size() != 2)
        return std::nullopt;
    const QString& candidate = arguments.at(1);
    // Strict parsing: a link with broken percent escapes or stray characters
    // is refused here rather than silently repaired into another address.
    const QUrl url(candidate, QUrl::StrictMode);
    // A relative URL carries no scheme, so it could never match a registered one.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    // URL schemes are case-insensitive.
    for (const QString& scheme : schemes) {
        if (url.scheme().compare(scheme, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return std::nullopt;
}

void DeepLinkService::setLaunchArguments(const QStringList& arguments)
{
    // A launch without a link leaves the current value as it was.
    if (const auto link = deepLinkOf(arguments, m_schemes))
        m_current = QStringList{*link};
}

std::optional<QStringList> DeepLinkService::currentUrls() const
{
    // With no capability set there is nothing to grant the command, so it is refused.
    if (!m_capabilities)
        throw ServiceError::commandNotAllowed(CapabilitySet::commandKey(QStringLiteral("deep-link"), QStringLiteral("get_current")));
    m_capabilities->authorize(QString::fromLatin1(CapabilitySet::MAIN_WINDOW), QStringLiteral("deep-link"),
                              QStringLiteral("get_current"));
    return m_current;
}

void DeepLinkService::handleArguments(const QStringList& arguments)
{
    const auto link = deepLinkOf(arguments, m_schemes);
    if (!link)
        return;
    m_current = QStringList{*link};
    emit newUrls(*m_current);
}

} // namespace vellumo

#include "moc_DeepLinkService.cpp"
