#include "core/Endpoints.h"

#include <cstdlib>

namespace Veridock::Core {

namespace {

std::string FromEnvironment(const char* name, const char* builtIn)
{
    const char* value = std::getenv(name);
    return (value && *value) ? std::string(value) : std::string(builtIn);
}

} // namespace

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
