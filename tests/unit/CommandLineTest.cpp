// Windows command-line splitting, as CommandLineToArgvW and the C runtime document it.
#include <windows.h>

#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::wstring> Split(const wchar_t* line)
{
    int count = 0;
    LPWSTR* args = CommandLineToArgvW(line, &count);
    EXPECT_NE(args, nullptr);
    std::vector<std::wstring> out;
    for (int i = 0; args && i < count; ++i)
        out.emplace_back(args[i]);
    if (args) {
        EXPECT_EQ(args[count], nullptr);
        EXPECT_EQ(LocalFree(args), nullptr);
    }
    return out;
}

struct SplitCase
{
    const wchar_t* line;
    std::vector<std::wstring> args;
};

class CommandLineSplit : public testing::TestWithParam<SplitCase>
{
};

TEST_P(CommandLineSplit, GivesTheDocumentedArguments)
{
    EXPECT_EQ(Split(GetParam().line), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(
    Documented, CommandLineSplit,
    testing::Values(SplitCase{LR"(p "abc" d e)", {L"p", L"abc", L"d", L"e"}},
                    SplitCase{LR"(p a\\\b d"e f"g h)", {L"p", LR"(a\\\b)", L"de fg", L"h"}},
                    SplitCase{LR"(p a\\\"b c d)", {L"p", LR"(a\"b)", L"c", L"d"}},
                    SplitCase{LR"(p a\\\\"b c" d e)", {L"p", LR"(a\\b c)", L"d", L"e"}},
                    // "" inside quotes: a literal quote that ends the quoted part, as CommandLineToArgvW
                    // has always done (the C runtime since 2008 would give ab" c d).
                    SplitCase{LR"(p a"b"" c d)", {L"p", LR"(ab")", L"c", L"d"}},
                    SplitCase{LR"(p "a""b c")", {L"p", LR"(a"b)", L"c"}},
                    SplitCase{L"p \t x\t\ty ", {L"p", L"x", L"y"}}, SplitCase{LR"(p "")", {L"p", L""}},
                    SplitCase{LR"(p "unclosed quote)", {L"p", L"unclosed quote"}},
                    // The program name takes quotes literally and backslashes as they are.
                    SplitCase{LR"("C:\Program Files\tool.exe" /q)", {LR"(C:\Program Files\tool.exe)", L"/q"}},
                    SplitCase{LR"(C:\dir\"x y)", {LR"(C:\dir\"x)", L"y"}},
                    SplitCase{L"wmic.exe csproduct get UUID", {L"wmic.exe", L"csproduct", L"get", L"UUID"}}));

TEST(CommandLineSplit, EmptyLineNamesTheRunningProgram)
{
    const std::vector<std::wstring> args = Split(L"");
    ASSERT_EQ(args.size(), 1u);
    wchar_t self[4096] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, 4096), 0u);
    EXPECT_EQ(args[0], self);
}

TEST(CommandLineSplit, MissingCountIsRefused)
{
    EXPECT_EQ(CommandLineToArgvW(L"p a", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

} // namespace
