// The user file of an unattended run: the form's values and the consent, or a clear refusal.
#include "qdependent/QuietUserFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using Veridock::QDependent::QuietUserFile;
using Status = QuietUserFile::Status;

TEST(QuietUserFile, ReadsTheFormsValuesOrSaysWhyNot)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        Status status;
        const char* fullName;
        const char* why; // a piece of the reason given for Invalid
    };
    const Case cases[] = {
        {"complete", R"({"fullName":"Анна Иванова","company":"ООО Пример","email":"a@example.org","consent":true})",
         Status::Consented, "Анна Иванова", nullptr},
        {"byte order mark, spaces kept",
         "\xEF\xBB\xBF{\"fullName\":\" Anna \",\"company\":\"X\",\"email\":\"a@x\",\"consent\":true}",
         Status::Consented, " Anna ", nullptr},
        {"declined needs no values", R"({"consent":false})", Status::Declined, "", nullptr},
        {"consent missing", R"({"fullName":"A","company":"B","email":"c@d"})", Status::Invalid, "",
         "\"consent\" must be true or false"},
        {"consent as text", R"({"fullName":"A","company":"B","email":"c@d","consent":"yes"})", Status::Invalid, "",
         "\"consent\""},
        {"blank company", R"({"fullName":"A","company":" \t","email":"c@d","consent":true})", Status::Invalid, "",
         "\"company\" must be a text"},
        {"email missing", R"({"fullName":"A","company":"B","consent":true})", Status::Invalid, "", "\"email\""},
        {"number for a name", R"({"fullName":7,"company":"B","email":"c@d","consent":true})", Status::Invalid, "",
         "\"fullName\""},
        {"not JSON", "fullName=A\nconsent=1\n", Status::Invalid, "", "not JSON"},
        {"cut short", R"({"fullName":"A","consent":tr)", Status::Invalid, "", "not JSON"},
        {"an array", R"([{"consent":true}])", Status::Invalid, "", "does not hold a JSON object"},
        {"empty", "", Status::Invalid, "", "not JSON"},
        {"invalid UTF-8", "{\"fullName\":\"\xC3\x28\",\"company\":\"B\",\"email\":\"c@d\",\"consent\":true}",
         Status::Invalid, "", "not JSON"},
        {"too large", "{\"consent\":false,\"pad\":\"" + std::string(QuietUserFile::MaxSize, 'x') + "\"}",
         Status::Invalid, "", "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QuietUserFile file = QuietUserFile::FromBytes(c.bytes);
        EXPECT_EQ(file.status, c.status) << file.error;
        EXPECT_EQ(file.user.fullName, c.fullName);
        if (c.why)
            EXPECT_NE(file.error.find(c.why), std::string::npos) << file.error;
        else
            EXPECT_TRUE(file.error.empty()) << file.error;
        if (c.status == Status::Consented) {
            EXPECT_FALSE(file.user.company.empty());
            EXPECT_FALSE(file.user.email.empty());
        }
    }
}

TEST(QuietUserFile, ReadsFromDiskAndRefusesAMissingOrHugeFile)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("veridock-user-file-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&folder](const char* name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    };

    const QuietUserFile good =
        QuietUserFile::Read(write("good.json", R"({"fullName":"A","company":"B","email":"c@d","consent":true})"));
    EXPECT_EQ(good.status, Status::Consented) << good.error;
    EXPECT_EQ(good.user.email, "c@d");

    // Only the cap plus one byte is read: a file of many megabytes is refused without being held.
    const QuietUserFile huge = QuietUserFile::Read(write("huge.json", std::string(4 << 20, ' ')));
    EXPECT_EQ(huge.status, Status::Invalid);
    EXPECT_NE(huge.error.find("larger than"), std::string::npos) << huge.error;

    const QuietUserFile missing = QuietUserFile::Read((folder / "absent.json").string());
    EXPECT_EQ(missing.status, Status::Invalid);
    EXPECT_NE(missing.error.find("cannot be read"), std::string::npos) << missing.error;

    std::filesystem::remove_all(folder);
}
