// The Windows GUI entry point: hands the command line to main in the ANSI code page.
#include "AnsiArguments.h"

#include <windows.h>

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

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    LoadLibrariesOnlyFromSystem32();
    return Veridock::App::CallWithAnsiArguments(GetCommandLineW(), main);
}
