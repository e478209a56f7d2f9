// The endpoints and the extra certificate authority against an environment that tries to choose
// them. Built twice: against the endpoint code as this build configured it, and against the same
// code compiled as a Windows release build compiles it (no development overrides).
#include "core/Endpoints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace Veridock::Core;

namespace {

const std::string BuiltInConfig =
    "https://" VERIDOCK_CONFIG_HOST_DEFAULT "/api/resources/download/tavrel-installer-config";
const std::string BuiltInLog = "https://" VERIDOCK_LOG_HOST_DEFAULT "/veridock/logstash/";

class EndpointsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const char* name : {"VERIDOCK_CONFIG_HOST", "VERIDOCK_LOG_HOST", "VERIDOCK_CA_FILE"})
            unsetenv(name);
    }
};

TEST_F(EndpointsTest, EnvironmentChoosesEndpointsOnlyWhenTheBuildAllowsIt)
{
    setenv("VERIDOCK_CONFIG_HOST", "config.attacker.test:8443", 1);
    setenv("VERIDOCK_LOG_HOST", "logs.attacker.test", 1);
    setenv("VERIDOCK_CA_FILE", "/tmp/attacker-ca.pem", 1);
    EXPECT_EQ(DevelopmentOverridesAllowed(), VERIDOCK_EXPECT_OVERRIDES != 0);
    if (VERIDOCK_EXPECT_OVERRIDES) {
        EXPECT_EQ(ConfigurationUrl(),
                  "https://config.attacker.test:8443/api/resources/download/tavrel-installer-config");
        EXPECT_EQ(LogCollectorUrl(), "https://logs.attacker.test/veridock/logstash/");
        EXPECT_EQ(ExtraCaFile(), "/tmp/attacker-ca.pem");
    } else {
        EXPECT_EQ(ConfigurationUrl(), BuiltInConfig);
        EXPECT_EQ(LogCollectorUrl(), BuiltInLog);
        EXPECT_EQ(ExtraCaFile(), "");
    }
}

TEST_F(EndpointsTest, EmptyOrMissingVariablesLeaveTheBuiltInValues)
{
    setenv("VERIDOCK_CONFIG_HOST", "", 1);
    unsetenv("VERIDOCK_LOG_HOST");
    setenv("VERIDOCK_CA_FILE", "", 1);
    EXPECT_EQ(ConfigurationUrl(), BuiltInConfig);
    EXPECT_EQ(LogCollectorUrl(), BuiltInLog);
    EXPECT_EQ(ExtraCaFile(), "");
}

} // namespace
