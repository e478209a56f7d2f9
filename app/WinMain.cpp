// The Windows GUI entry point: hands the command line to main in the ANSI code page.
#include "AnsiArguments.h"

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv);

namespace {

// The program runs elevated: a DLL planted in its folder or the current one must never load in
// place of a system one. SetDefaultDllDirectories exists from Windows 8 on, and on Windows 7 only
// with update KB2533623, so it is looked up; without it the current folder is at least taken off
// the search path.
void LoadLibrariesOnlyFromSystem32()
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    constexpr DWORD loadLibrarySearchSystem32 = 0x00000800; // LOAD_LIBRARY_SEARCH_SYSTEM32
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(
                                         GetProcAddress(kernel, "SetDefaultDllDirectories")))
                                   : nullptr;
    if (!setDefault || !setDefault(loadLibrarySearchSystem32))
        SetDllDirectoryW(L"");
}

// The GUI subsystem gives the program no console of its own: a run started from one (an
// administrator's prompt, a deployment tool's script) writes its lines and the usage there. Output
// the parent already redirected (a pipe a tool reads, a file) stays where it goes.
void UseTheParentsConsole()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE && GetFileType(output) != FILE_TYPE_UNKNOWN)
        return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // Plain freopen: every C runtime of Windows 7 has it.
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    LoadLibrariesOnlyFromSystem32();
    UseTheParentsConsole();
    return Veridock::App::CallWithAnsiArguments(GetCommandLineW(), main);
}
