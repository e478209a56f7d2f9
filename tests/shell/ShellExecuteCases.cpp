// ShellExecuteW as the product calls it (verbs "open" and "runas", a program path or a plain name,
// parameters): a program path is started with its parameters split as the program's own start-up
// splits them, and a plain name is sought where the shell documents it.
#include "ShellCase.h"

#include "platform/SystemPath.h"

#include <shellapi.h>
#include <shlobj.h>

namespace {

using namespace Veridock::Test;

std::wstring Folder(int csidl)
{
    WCHAR path[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path), S_OK) << csidl;
    return path;
}

void RegisterAppPath(const std::string& name, const std::wstring& program)
{
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
    const std::string value = ToAnsi(program);
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(handle, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(handle);
}

// Starts file with "write OUT" and three parameters; true when the program wrote them as given.
void StartsWithParameters(const wchar_t* verb, const std::wstring& file)
{
    static int row = 0;
    SCOPED_TRACE(Veridock::Platform::PathFromWide(file).string());
    const std::wstring out = CaseFolder() + L"\\out" + std::to_wstring(++row) + L".txt";
    const std::wstring parameters = L"write \"" + out + L"\" one \"two three\" a\\\"b";
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, file.c_str(), parameters.c_str(), nullptr, SW_SHOW));
    EXPECT_GT(result, 32);
    EXPECT_EQ(WaitForText(out, 20), "one\ntwo three\na\"b\n");
}

TEST(ShellExecuteCases, ProgramsStartWithTheirParametersWhereTheShellFindsThem)
{
    const std::wstring spaced = CaseFolder() + L"\\Tools With Space\\case_child.exe";
    PlaceCaseProgram(spaced);
    PlaceCaseProgram(Folder(CSIDL_SYSTEM) + L"\\vcase_sys.exe");
    PlaceCaseProgram(Folder(CSIDL_WINDOWS) + L"\\vcase_win.exe");
    const struct
    {
        const wchar_t* verb;
        std::wstring file;
    } started[] = {
        {L"open", spaced},
        {L"runas", spaced},
        {nullptr, L"vcase_sys"},
        {L"open", L"VCASE_WIN.EXE"},
    };
    for (const auto& c : started)
        StartsWithParameters(c.verb, c.file);

    for (const std::wstring& missing : {std::wstring(L"vcase_missing"), CaseFolder() + L"\\nothing.exe"}) {
        EXPECT_EQ(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"runas", missing.c_str(), nullptr, nullptr, SW_SHOW)),
                  static_cast<INT_PTR>(SE_ERR_FNF))
            << Veridock::Platform::PathFromWide(missing).string();
    }
}

TEST(ShellExecuteCases, APlainNameRegisteredUnderAppPathsIsFound)
{
    VERIDOCK_SKIP_UNDER_WINE("finds a name registered under App Paths after the search path "
                             "(Application Registration)");
    const std::wstring program = CaseFolder() + L"\\Registered\\vcase_app.exe";
    PlaceCaseProgram(program);
    RegisterAppPath("vcase_app.exe", program);
    StartsWithParameters(L"open", L"vcase_app");
}

} // namespace
