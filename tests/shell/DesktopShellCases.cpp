// Starting a program from the desktop shell of the user's session (the shell windows collection's
// desktop, its view's Shell application object, ShellExecute there), as an elevated program does to
// run something with the user's token. A program or an address (through its scheme's handler);
// without a desktop shell nothing starts.
#include "OwnElevation.h"
#include "ShellCase.h"

#include "platform/DesktopShell.h"

#include <exdisp.h>
#include <objbase.h>
#include <shellapi.h>

#ifndef _WIN32
#include "machine/MachineFolder.h"
#endif

#include <chrono>
#include <thread>

namespace {

using namespace Veridock::Test;

const char* const kContext = "DesktopShellCases";

// Whether the shell windows collection is served, i.e. a desktop shell runs in this session.
bool DesktopShellRuns()
{
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellWindows* windows = nullptr;
    const HRESULT result =
        CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, reinterpret_cast<void**>(&windows));
    if (windows)
        windows->Release();
    if (SUCCEEDED(initialized))
        CoUninitialize();
    return SUCCEEDED(result);
}

// Wine starts its desktop shell (explorer /desktop) only with a display; tests/wine/run has none.
#define SKIP_WITHOUT_A_DESKTOP_SHELL_UNDER_WINE()                                                                    \
    do {                                                                                                               \
        if (RunningUnderWine() && !DesktopShellRuns())                                                                 \
            GTEST_SKIP() << "Wine runs no desktop shell without a display";                                           \
    } while (false)

// What the program's token must say: the user's filtered token. Wine gives every process, the
// desktop shell included, the administrator's token, so there the line only has to be there.
std::string ExpectedElevation(const std::string& written)
{
    return RunningUnderWine() ? written : std::string("limited");
}

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

TEST(DesktopShellCases, AProgramStartedFromTheDesktopShellRunsWithTheUsersToken)
{
    SKIP_WITHOUT_A_DESKTOP_SHELL_UNDER_WINE();
    if (!RunningUnderWine()) {
        ASSERT_STREQ(Veridock::Test::OwnElevation(), "elevated") << "the case needs an elevated caller";
    }
    const std::wstring program = CaseFolder() + L"\\Desktop Start\\case_child.exe";
    PlaceCaseProgram(program);
    const std::wstring out = CaseFolder() + L"\\desktop-start.txt";
    ASSERT_TRUE(Veridock::Platform::StartFromDesktop(
        kContext, program, L"rights \"" + out + L"\" \"https://x.example/a?b=c&d=%22\" \"two three\""));
    const std::string text = WaitForText(out, 20);
    ASSERT_FALSE(text.empty()) << "the program did not start";
    const std::string rights = RunningUnderWine() ? text.substr(0, text.find("\nhttps:")) : "limited\nhklm-denied";
    EXPECT_EQ(text, rights + "\nhttps://x.example/a?b=c&d=%22\ntwo three\n");

    // The same program started from this process directly keeps this process's token and rights.
    const std::wstring direct = CaseFolder() + L"\\direct-start.txt";
    const std::wstring parameters = L"rights \"" + direct + L"\"";
    ASSERT_GT(reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr,
                                                      SW_SHOW)),
              32);
    EXPECT_EQ(WaitForText(direct, 20), std::string(Veridock::Test::OwnElevation()) + "\nhklm-write\n");
}

TEST(DesktopShellCases, AnAddressOpensWithTheHandlerOfItsScheme)
{
    SKIP_WITHOUT_A_DESKTOP_SHELL_UNDER_WINE();
    const std::wstring program = CaseFolder() + L"\\Handler\\case_child.exe";
    PlaceCaseProgram(program);
    const std::wstring out = CaseFolder() + L"\\scheme-start.txt";
    const std::string command = ToAnsi(L"\"" + program + L"\" token \"" + out + L"\" \"%1\"");
    HKEY key = nullptr;
    // A handler for the whole machine: Wine's HKEY_CLASSES_ROOT does not show the user's classes
    // (HKEY_CURRENT_USER\Software\Classes), which Windows merges in; the machine's it shows on both.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\veridock-case\\shell\\open\\command", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                             static_cast<DWORD>(command.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\veridock-case", 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_SUCCESS);
    RegCloseKey(key);

    ASSERT_TRUE(Veridock::Platform::StartFromDesktop(kContext, L"veridock-case://page/x?y=1", L""));
    const std::string text = WaitForText(out, 20);
    ASSERT_FALSE(text.empty()) << "the handler did not start";
    EXPECT_EQ(text, ExpectedElevation(FirstLine(text)) + "\nveridock-case://page/x?y=1\n");
}

TEST(DesktopShellCases, WithoutADesktopShellNothingStarts)
{
#ifndef _WIN32
    WinShim::MachineFacts facts;
    ASSERT_TRUE(WinShim::CurrentFacts(facts));
    facts.desktopShell = false;
    std::string error;
    ASSERT_TRUE(WinShim::WriteFacts(WinShim::CurrentMachine() / "machine.json", facts, error)) << error;
    struct Restore
    {
        ~Restore()
        {
            WinShim::MachineFacts again;
            std::string ignored;
            if (WinShim::CurrentFacts(again)) {
                again.desktopShell = true;
                WinShim::WriteFacts(WinShim::CurrentMachine() / "machine.json", again, ignored);
            }
        }
    } restore;
#else
    if (DesktopShellRuns())
        GTEST_SKIP() << "a desktop shell runs in this session; the case needs one without";
#endif
    ASSERT_FALSE(DesktopShellRuns());
    const std::wstring program = CaseFolder() + L"\\No Desktop\\case_child.exe";
    PlaceCaseProgram(program);
    const std::wstring out = CaseFolder() + L"\\no-desktop.txt";
    EXPECT_FALSE(Veridock::Platform::StartFromDesktop(kContext, program, L"token \"" + out + L"\""));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_FALSE(std::filesystem::exists(FileOf(out))) << "started although there is no desktop shell";
}

} // namespace
