/*
 * Assembles the start-up context from the environment's configuration and the given resources; the
 * capabilities are derived from the configuration, so it must be filled first.
 */
#include "config/ApplicationContext.h"

namespace vellumo {

ApplicationContext construire_contexte(const EmbeddedResources& resources, const QProcessEnvironment& env)
{
    ApplicationContext context;
    context.config = ConfigRecord::fromEnvironment(env);
    context.resources = resources;
    context.capabilities = std::make_shared<const CapabilitySet>(CapabilitySet::production(context.config));
    return context;
}

void creation_contexte(const EmbeddedResources& resources, std::optional<ApplicationContext>& result)
{
    result = construire_contexte(resources);
}

} // namespace vellumo
