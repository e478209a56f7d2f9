#include "core/Endpoints.h"

#include <cstdlib>

// A build that does not say otherwise takes no overrides: the safe side for the product.
#ifndef VERIDOCK_DEV_OVERRIDES
#define VERIDOCK_DEV_OVERRIDES 0
#endif

namespace Veridock::Core {

namespace {

std::string FromEnvironment(const char* name, const char* builtIn)
{
    const char* value = DevelopmentOverridesAllowed() ? std::getenv(name) : nullptr;
    return (value && *value) ? std::string(value) : std::string(builtIn);
}

} // namespace

bool DevelopmentOverridesAllowed()
{
    return VERIDOCK_DEV_OVERRIDES != 0;
}

std::string ConfigurationHost()
{
    return FromEnvironment("VERIDOCK_CONFIG_HOST", VERIDOCK_CONFIG_HOST_DEFAULT);
}

std::string LogCollectorHost()
{
    return FromEnvironment("VERIDOCK_LOG_HOST", VERIDOCK_LOG_HOST_DEFAULT);
}

std::string ExtraCaFile()
{
    return FromEnvironment("VERIDOCK_CA_FILE", "");
}

std::string ConfigurationUrl()
{
    return "https://" + ConfigurationHost() + "/api/resources/download/tavrel-installer-config";
}

std::string LogCollectorUrl()
{
    return "https://" + LogCollectorHost() + "/veridock/logstash/";
}

} // namespace Veridock::Core
