#pragma once

// Stand-in for the configuration record and its context builder until they
// are available to this target; same names and shapes.

#include <QString>
#include <QStringList>

#include <optional>

namespace vellumo::stub {

struct WindowConfig
{
    QString label = QStringLiteral("main");
    QString title = QStringLiteral("Vellumo");
    int width = 1400;
    int height = 900;
};

struct ConfigRecord
{
    QString identifier = QStringLiteral("com.kestrane.vellumo");
    WindowConfig window;
    QStringList deepLinkSchemes{QStringLiteral("vellumo")};
};

struct EmbeddedResources
{
};

struct ApplicationContext
{
    ConfigRecord config;
    EmbeddedResources resources;
};

inline void creation_contexte(const EmbeddedResources& resources, std::optional<ApplicationContext>& result)
{
    result = ApplicationContext{ConfigRecord{}, resources};
}

} // namespace vellumo::stub

namespace vellumo {
using stub::ApplicationContext;
using stub::EmbeddedResources;
} // namespace vellumo
