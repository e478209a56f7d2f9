// The browser shortcut the product makes on the desktop, read back through the shell link object:
// the program (its registered command comes in quotes), the arguments and the icon.
#include "ShellCase.h"

#include "platform/SystemPath.h"
#include "platform/WebBrowser.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace {

using namespace Veridock::Test;

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

TEST(ShellLinkCases, TheBrowserShortcutReadsBackAsMade)
{
    const std::wstring program = CaseFolder() + L"\\Browser\\chrome.exe";
    PlaceCaseProgram(program);
    const std::string command = "\"" + ToAnsi(program) + "\"";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER,
                              "Software\\Clients\\StartMenuInternet\\Google Chrome\\shell\\open\\command", 0, nullptr,
                              0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>(command.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    Veridock::Platform::WebBrowser browser;
    ASSERT_TRUE(browser.Init(static_cast<int>(Veridock::Core::WebBrowserType::Chrome)));
    ASSERT_NO_THROW(browser.CreateShortcut("--new-window https://127.0.0.1:8443/check", "Veridock case",
                                           Veridock::Platform::PathFromWide(program).string()));

    WCHAR desktop[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_DESKTOP, nullptr, SHGFP_TYPE_CURRENT, desktop), S_OK);
    const std::wstring linkFile = std::wstring(desktop) + L"\\Veridock case.lnk";
    ASSERT_TRUE(std::filesystem::exists(FileOf(linkFile)));

    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        IShellLinkW* link = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)),
                  S_OK);
        IPersistFile* file = nullptr;
        ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
        EXPECT_EQ(file->Load(linkFile.c_str(), STGM_READ), S_OK);
        WCHAR text[MAX_PATH] = {};
        EXPECT_EQ(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH), S_OK);
        EXPECT_EQ(Lower(text), Lower(program));
        EXPECT_EQ(link->GetArguments(text, MAX_PATH), S_OK);
        EXPECT_EQ(std::wstring(text), L"--new-window https://127.0.0.1:8443/check");
        int index = -1;
        EXPECT_EQ(link->GetIconLocation(text, MAX_PATH, &index), S_OK);
        EXPECT_EQ(Lower(text), Lower(program));
        EXPECT_EQ(index, 0);
        file->Release();
        link->Release();
    }
    CoUninitialize();
    std::filesystem::remove(FileOf(linkFile));
}

} // namespace
