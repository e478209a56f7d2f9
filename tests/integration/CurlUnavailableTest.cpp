// A machine whose libcurl cannot be opened, or is not libcurl: every download fails with its record
// and writes no file. Each registration of this program names one library (VERIDOCK_CURL_LIBRARY):
// the library is opened once for a process.
#include "platform/DirectDownloader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include "core/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(CurlUnavailable, DownloadsFailWithTheReason)
{
    const struct
    {
        const char* library;
        const char* reason;
    } rows[] = {
        {"libcurl-absent.so.4", "cannot load libcurl-absent.so.4: "},
        // A library that is there but is no libcurl.
        {"libz.so.1", "no curl_global_init in libz.so.1"},
    };
    const char* library = std::getenv("VERIDOCK_CURL_LIBRARY");
    ASSERT_NE(library, nullptr) << "ctest names the library";
    Veridock::Test::LogCapture log;
    Veridock::Test::TempDir folder;
    for (const auto& row : rows) {
        if (std::string(library) != row.library)
            continue;
        const std::filesystem::path target = folder.path() / "setup.msi";
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(Veridock::Platform::DirectDownloader().Download("https://127.0.0.1:9/setup.msi",
                                                                      Veridock::Core::PathToWide(target), {}),
                      1);
        }
        EXPECT_FALSE(std::filesystem::exists(target));
        const auto errors = log.Records("ERROR");
        ASSERT_EQ(errors.size(), 2u);
        const std::string expected =
            std::string("Veridock::Platform::DirectDownloader::Download: failed: URLDownloadToFileW: ") + row.reason;
        for (const std::string& error : errors)
            EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
        return;
    }
    FAIL() << "no row for " << library;
}

} // namespace
