// The program the shared shell and process cases start; a Windows program in both builds (on Linux
// one of the emulated machine). FILE is a Windows path.
//   case_child write FILE [ARG...]   writes its arguments, one a line, into FILE
//   case_child spawn FILE SECONDS    starts a copy of itself that waits SECONDS and then writes "done"
//                                    into FILE, and ends at once, as installers that hand over do
//   case_child wait FILE SECONDS     waits, then writes "done" into FILE
//   case_child token FILE [ARG...]   writes "elevated" or "limited" (its token's elevation), then its
//                                    arguments, one a line, into FILE: a browser that shows how it ran
//   case_child rights FILE [ARG...]  the same with a second line: "hklm-write" when it could create a key
//                                    under HKEY_LOCAL_MACHINE\SOFTWARE, else "hklm-denied"
//   case_child -mk -alg ALG FILE     the hash tool's command line: writes FILE's bytes to its standard
//                                    output in one write, each "{alg}" replaced by ALG
#include "OwnElevation.h"
#include "platform/SystemPath.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring Widen(const std::string& ansi)
{
    const int size = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(size > 0 ? size : 1), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), size);
    wide.resize(wide.size() - 1);
    return wide;
}

// Whole or not at all: the test reads the file while this program may still be writing it.
int WriteLines(const char* file, char** lines, int count)
{
    const std::filesystem::path target = Veridock::Platform::SystemPath(Veridock::Platform::PathFromWide(Widen(file)));
    std::filesystem::path partial = target;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        for (int i = 0; i < count; ++i)
            out << lines[i] << "\n";
        if (!out)
            return 3;
    }
    std::error_code ec;
    std::filesystem::rename(partial, target, ec);
    return ec ? 4 : 0;
}

int Spawn(const char* file, const char* seconds)
{
    WCHAR self[MAX_PATH] = {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0)
        return 5;
    std::wstring line = L"\"" + std::wstring(self) + L"\" wait \"" + Widen(file) + L"\" " + Widen(seconds);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 6;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}

bool MachineKeyWritable()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VeridockCaseRights", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VeridockCaseRights");
    return true;
}

int PrintAsHashTool(const char* algorithm, const char* file)
{
    const std::filesystem::path source = Veridock::Platform::SystemPath(Veridock::Platform::PathFromWide(Widen(file)));
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return 7;
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string marker = "{alg}";
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1))
        output.replace(at, marker.size(), algorithm);
    if (output.empty())
        return 0;
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), output.data(), static_cast<DWORD>(output.size()), &written,
                     nullptr) && written == output.size()
               ? 0
               : 8;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "write") == 0)
        return WriteLines(argv[2], argv + 3, argc - 3);
    if (argc >= 3 && (std::strcmp(argv[1], "token") == 0 || std::strcmp(argv[1], "rights") == 0)) {
        std::vector<char*> lines{const_cast<char*>(Veridock::Test::OwnElevation())};
        if (std::strcmp(argv[1], "rights") == 0)
            lines.push_back(const_cast<char*>(MachineKeyWritable() ? "hklm-write" : "hklm-denied"));
        lines.insert(lines.end(), argv + 3, argv + argc);
        return WriteLines(argv[2], lines.data(), static_cast<int>(lines.size()));
    }
    if (argc == 4 && std::strcmp(argv[1], "spawn") == 0)
        return Spawn(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "wait") == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[3])));
        char done[] = "done";
        char* lines[] = {done};
        return WriteLines(argv[2], lines, 1);
    }
    if (argc == 5 && std::strcmp(argv[1], "-mk") == 0 && std::strcmp(argv[2], "-alg") == 0)
        return PrintAsHashTool(argv[3], argv[4]);
    return 2;
}
