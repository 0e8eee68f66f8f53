#include "platform/DeepLinkService.h"

#include <QUrl>

namespace vellumo {

DeepLinkService::DeepLinkService(QStringList schemes, QObject* parent)
    : QObject(parent)
    , m_schemes(std::move(schemes))
{
}

std::optional<QString> DeepLinkService::deepLinkOf(const QStringList& arguments, const QStringList& schemes)
{
    if (arguments.size() != 2)
        return std::nullopt;
    const QString& candidate = arguments.at(1);
    // Strict parsing: a link with broken percent escapes or stray characters
    // is refused here rather than silently repaired into another address.
    const QUrl url(candidate, QUrl::StrictMode);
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
    if (const auto link = deepLinkOf(arguments, m_schemes))
        m_current = QStringList{*link};
}

std::optional<QStringList> DeepLinkService::currentUrls() const
{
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
