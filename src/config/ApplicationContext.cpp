#include "config/ApplicationContext.h"

namespace vellumo {

ApplicationContext construire_contexte(const EmbeddedResources& resources, const QProcessEnvironment& env)
{
    ApplicationContext context;
    context.config = ConfigRecord::fromEnvironment(env);
    context.resources = resources;
    return context;
}

void creation_contexte(const EmbeddedResources& resources, std::optional<ApplicationContext>& result)
{
    result = construire_contexte(resources);
}

} // namespace vellumo
