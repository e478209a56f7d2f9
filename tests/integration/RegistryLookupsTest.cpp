// The registry lookups on a machine whose registry is damaged. The cases that Windows shares are in
// tests/platform/UninstallSearchTest.cpp.
#include "TestMachine.h"

#include "platform/RegKey.h"
#include "platform/RegistryLookups.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace Veridock::Platform;
using Veridock::Test::LogCapture;

TEST(DamagedMachine, CorruptRegistryFailsEveryLookupWithARecord)
{
    Veridock::Test::TempDir dir;
    const std::filesystem::path folder = dir / "machine";
    ASSERT_EQ(Veridock::Test::RunTool({Veridock::Test::MachineTool().string(), "--machine", folder.string(), "init"}),
              0);
    std::ofstream(folder / "registry.sqlite", std::ios::trunc) << std::string(8192, 'Z');
    setenv("VERIDOCK_MACHINE", folder.c_str(), 1);
    {
        LogCapture log;
        EXPECT_TRUE(EnumSubKeys(HKEY_LOCAL_MACHINE, "SOFTWARE").empty());
        EXPECT_EQ(GetDisplayVersion("Anything"), "");
        RegKey key;
        EXPECT_EQ(key.Create(HKEY_CURRENT_USER, "Software\\X").value(), ERROR_REGISTRY_CORRUPT);
        const std::vector<std::string> traces = log.Records("TRACE");
        ASSERT_EQ(traces.size(), 1u);
        EXPECT_EQ(traces[0].rfind("Veridock::Platform::EnumSubKeys: \"HKEY_LOCAL_MACHINE\\SOFTWARE\": Open: "
                                  "sys_error: code: \"1015\", msg: \"The registry is corrupted.",
                                  0),
                  0u)
            << traces[0];
    }
    unsetenv("VERIDOCK_MACHINE");
}

} // namespace
