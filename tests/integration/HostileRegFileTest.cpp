// veridock-machine and the registry store against hostile .reg files and over-deep registries.
#include "TestMachine.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using Veridock::Test::MachineTool;
using Veridock::Test::RunTool;
using Veridock::Test::TempDir;

std::string Nested(const std::string& root, int levels)
{
    std::string path = root;
    for (int i = 0; i < levels; ++i)
        path += "\\k";
    return path;
}

class HostileRegFileTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(Tool({"init"}), 0); }

    int Tool(std::vector<std::string> args, std::string* output = nullptr, std::string* errors = nullptr)
    {
        args.insert(args.begin(), {MachineTool().string(), "--machine", folder.string()});
        return RunTool(args, output, errors);
    }
    // The tool with a small stack, as a walk that recurses once per level would overflow it.
    int ToolOnSmallStack(std::vector<std::string> args, std::string* output = nullptr)
    {
        args.insert(args.begin(), {"/bin/sh", "-c", "ulimit -s 256 && exec \"$0\" \"$@\"", MachineTool().string(),
                                   "--machine", folder.string()});
        return RunTool(args, output);
    }
    int Import(const std::string& text, std::string* errors = nullptr)
    {
        const fs::path file = dir / "import.reg";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "Windows Registry Editor Version 5.00\r\n\r\n"
                                                                << text;
        return Tool({"reg", "import", file.string()}, nullptr, errors);
    }

    TempDir dir;
    fs::path folder = dir / "machine";
};

TEST_F(HostileRegFileTest, BadLinesAreRefusedWithTheLineAndChangeNothing)
{
    struct Row
    {
        const char* name;
        std::string text;
        const char* line;
    };
    const Row rows[]{
        {"type of 17 hex digits", "[HKEY_CURRENT_USER\\Software\\Hostile]\r\n\"v\"=hex(10000000000000000):00\r\n",
         "line 4: "},
        {"type beyond a DWORD", "[HKEY_CURRENT_USER\\Software\\Hostile]\r\n\"v\"=hex(100000000):00\r\n", "line 4: "},
        {"key deeper than Windows allows",
         "[HKEY_CURRENT_USER\\Software\\Hostile]\r\n[" + Nested("HKEY_CURRENT_USER\\Software\\Hostile", 600) + "]\r\n",
         "line 4: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string errors;
        EXPECT_EQ(Import(row.text, &errors), 1) << "an exit code of 134 is an abort";
        EXPECT_NE(errors.find(row.line), std::string::npos) << errors.substr(0, 500);
        EXPECT_LT(errors.size(), 1000u) << "the message names the key, not megabytes of it";
        EXPECT_EQ(Tool({"reg", "query", "HKCU\\Software\\Hostile"}), 1) << "the whole file is refused";
    }
}

TEST_F(HostileRegFileTest, KeysNestAsDeepAsWindowsAllowsAndNoDeeper)
{
    // Windows counts levels from the top of the registry: HKEY_LOCAL_MACHINE is \REGISTRY\MACHINE
    // (2 levels) and HKEY_CURRENT_USER is \REGISTRY\USER\<SID> (3 levels); 512 in all.
    struct Row
    {
        const char* root;
        int deepest;
    };
    for (const Row& row : {Row{"HKEY_LOCAL_MACHINE", 510}, Row{"HKEY_CURRENT_USER", 509}}) {
        SCOPED_TRACE(row.root);
        std::string errors;
        EXPECT_EQ(Import("[" + Nested(row.root, row.deepest) + "]\r\n\"v\"=\"deepest\"\r\n", &errors), 0) << errors;
        EXPECT_EQ(Import("[" + Nested(row.root, row.deepest + 1) + "]\r\n", &errors), 1);
        EXPECT_NE(errors.find("line 3: cannot create"), std::string::npos) << errors.substr(0, 500);
        EXPECT_NE(errors.find("512 levels"), std::string::npos) << errors.substr(0, 500);

        std::string exported;
        EXPECT_EQ(Tool({"reg", "export", std::string(row.root) + "\\k"}, &exported), 0);
        EXPECT_NE(exported.find("[" + Nested(row.root, row.deepest) + "]\r\n\"v\"=\"deepest\""), std::string::npos);
        EXPECT_EQ(exported.find(Nested(row.root, row.deepest + 1)), std::string::npos);
    }
}

TEST_F(HostileRegFileTest, ExportAndQueryWalkAnOverDeepRegistryWithoutRecursion)
{
    // A registry written before the depth limit (or by hand) may hold deeper keys; reading them
    // must still work. 3000 levels are written straight into the store.
    constexpr int levels = 3000;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "registry.sqlite").c_str(), &db), SQLITE_OK);
    const std::string chain = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                              std::to_string(levels) +
                              ") INSERT INTO keys(id, parent, name, fold) "
                              "SELECT 1000000 + i, CASE i WHEN 1 THEN 1 ELSE 999999 + i END, 'k', 'K' FROM n";
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, chain.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);

    std::string output;
    EXPECT_EQ(ToolOnSmallStack({"reg", "export", "HKLM\\k", (dir / "deep.reg").string()}), 0);
    std::ifstream exported(dir / "deep.reg", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(exported)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[" + Nested("HKEY_LOCAL_MACHINE", levels) + "]"), std::string::npos);
    EXPECT_EQ(ToolOnSmallStack({"reg", "query", "HKLM\\k", "/s"}, &output), 0);
    EXPECT_NE(output.find(Nested("HKEY_LOCAL_MACHINE", levels) + "\n"), std::string::npos);
}

} // namespace
