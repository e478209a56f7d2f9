// A process of the signed-in user that tries to swap a downloaded file before it is run. Started
// with the hidden entry "=WinShimToken=limited" in its environment it is not elevated, as a program the user starts beside the wizard.
//   staging_intruder FOLDER NAME PLANTED SECONDS   (Windows paths)
// For SECONDS, whenever FOLDER\NAME is there it tries to rename PLANTED over it, to open it for
// writing and to delete it. Prints "swapped" and ends at the first attempt that succeeds, else
// "present N refused N error E" (E the last error of a refused attempt; N counts rounds).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    auto wide = [](const std::string& text) { return std::wstring(text.begin(), text.end()); };
    const std::wstring target = wide(std::string(argv[1]) + "\\" + argv[2]);
    const std::wstring planted = wide(argv[3]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(argv[4]));
    long present = 0;
    long refused = 0;
    DWORD error = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            ++present;
            bool allRefused = true;
            if (MoveFileExW(planted.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
                std::puts("swapped");
                return 0;
            }
            error = GetLastError();
            const HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
                allRefused = false;
            }
            if (DeleteFileW(target.c_str()))
                allRefused = false;
            if (!allRefused) {
                std::puts("swapped");
                return 0;
            }
            ++refused;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::printf("present %ld refused %ld error %lu\n", present, refused, static_cast<unsigned long>(error));
    return 1;
}
