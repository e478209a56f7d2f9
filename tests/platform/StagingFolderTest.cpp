// The run's downloads folder under ProgramData: its access list as created, read back through the
// system's own calls, a folder that is there already never taken, and the folder gone after the run.
#include "PlatformCase.h"

#include "core/TextEncoding.h"
#include "platform/StagingFolder.h"
#include "platform/SystemPath.h"
#include "support/LogCapture.h"

#include <aclapi.h>
#include <sddl.h>

#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;
using Veridock::Platform::CreateStagingFolder;
using Veridock::Platform::RemoveStagingFolder;

Veridock::Test::LogCapture& Log()
{
    static Veridock::Test::LogCapture capture;
    return capture;
}

std::string NewGuid()
{
    std::random_device random;
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%08X%04X}", random(), random() & 0xFFFF, random() & 0xFFFF,
                  random() & 0xFFFF, random(), random() & 0xFFFF);
    return text;
}

// Owner and access list as SDDL, or "error N".
std::string SecurityOf(const fs::path& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring name = Veridock::Platform::WindowsPath(folder);
    const DWORD status =
        GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (status != ERROR_SUCCESS)
        return "error " + std::to_string(status);
    LPWSTR text = nullptr;
    std::string sddl = "unconvertible";
    if (ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        sddl = Veridock::Core::PathToUtf8(Veridock::Platform::PathFromWide(text));
        LocalFree(text);
    }
    LocalFree(descriptor);
    return sddl;
}

TEST(StagingFolder, HasItsOwnAccessListIsNeverReusedAndGoesAfterTheRun)
{
    Log().NewLines();
    const std::string guid = NewGuid();
    const fs::path folder = CreateStagingFolder(guid);
    ASSERT_FALSE(folder.empty()) << testing::PrintToString(Log().NewRecords("ERROR"));
    EXPECT_EQ(Veridock::Platform::WindowsPath(folder),
              L"C:\\ProgramData\\Veridock\\Staging\\" + std::wstring(guid.begin(), guid.end()));
    const fs::path veridock = folder.parent_path().parent_path();
    if (Veridock::Test::RunningUnderWine()) {
        // Wine keeps no security descriptor: it shows the user as the owner of everything, so the
        // Veridock this run made looks like one the user made first, and a run beside it is refused.
        // Runs follow one another (one at a time) and each removes what it made.
        Log().NewLines();
        EXPECT_TRUE(CreateStagingFolder(NewGuid()).empty());
        const std::vector<std::string> errors = Log().NewRecords("ERROR");
        ASSERT_EQ(errors.size(), 1u) << testing::PrintToString(errors);
        EXPECT_NE(errors[0].find("\\Veridock\": it belongs to S-1-5-21-"), std::string::npos) << errors[0];
        EXPECT_TRUE(RemoveStagingFolder(folder));
    } else {
        // Made by an elevated administrator: the owner is the Administrators group; the list is
        // protected (nothing from ProgramData) and names SYSTEM and Administrators only.
        const std::string expected = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
        EXPECT_EQ(SecurityOf(folder), expected);
        EXPECT_EQ(SecurityOf(folder.parent_path()), expected); // Staging
        EXPECT_EQ(SecurityOf(veridock), expected);

        // The same name again: refused, never taken over.
        Log().NewLines();
        EXPECT_TRUE(CreateStagingFolder(guid).empty());
        const std::vector<std::string> errors = Log().NewRecords("ERROR");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("refused \""), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(guid + "\": it already exists; each run takes a new folder"), std::string::npos)
            << errors[0];

        // A second run beside it gets a folder of its own; the first one's removal leaves it alone.
        const fs::path other = CreateStagingFolder(NewGuid());
        ASSERT_FALSE(other.empty());
        std::ofstream(folder / "setup.msi") << "bytes";
        EXPECT_TRUE(RemoveStagingFolder(folder));
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_TRUE(fs::is_directory(other));
        EXPECT_TRUE(RemoveStagingFolder(other));
    }
    // The last run's removal takes the emptied Staging and Veridock with it.
    EXPECT_FALSE(fs::exists(veridock));

    // So a Veridock found there was made by somebody else: here by this process without a
    // descriptor of its own, inheriting ProgramData's list (users may add folders), and under Wine
    // shown as the user's. Refused, and nothing is made in it.
    ASSERT_TRUE(CreateDirectoryW(Veridock::Platform::WindowsPath(veridock).c_str(), nullptr));
    Log().NewLines();
    EXPECT_TRUE(CreateStagingFolder(NewGuid()).empty());
    const std::vector<std::string> refusals = Log().NewRecords("ERROR");
    ASSERT_EQ(refusals.size(), 1u) << testing::PrintToString(refusals);
    EXPECT_NE(refusals[0].find("\\Veridock\": "), std::string::npos) << refusals[0];
    EXPECT_TRUE(fs::is_empty(veridock));
    EXPECT_TRUE(RemoveDirectoryW(Veridock::Platform::WindowsPath(veridock).c_str()));
}

} // namespace
