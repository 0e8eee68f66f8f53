#pragma once

#include "config/CapabilitySet.h"
#include "config/ConfigRecord.h"
#include "config/EmbeddedResources.h"

#include <QProcessEnvironment>

#include <memory>
#include <optional>

namespace vellumo {

// What start-up builds once per process, off the main thread, and hands to
// the window and the services.
struct ApplicationContext
{
    ConfigRecord config;
    EmbeddedResources resources;
    std::shared_ptr<const CapabilitySet> capabilities;
};

// Builds the context from the embedded files and the endpoint overrides of
// `env`. Throws ConfigError on a malformed override.
ApplicationContext construire_contexte(
    const EmbeddedResources& resources, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// The body of the context thread: runs the builder on `resources`, unchanged,
// and stores its context in `result`. Has no failure of its own: the
// builder's exception leaves the thread, and start-up turns it into exit code 101.
void creation_contexte(const EmbeddedResources& resources, std::optional<ApplicationContext>& result);

} // namespace vellumo
