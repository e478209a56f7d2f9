// A second process that writes the registry of the current machine, for the concurrency tests.
//   registry_writer values KEY PREFIX COUNT   one RegSetValueExA per value under HKLM\KEY
//   registry_writer batches KEY SIZE STOP     transactions, each a new sub-key with SIZE values of
//                                              8000 bytes; in batch STOP it prints "mid" half-way
//                                              and waits to be killed inside the transaction
#include "machine/MachineFolder.h"
#include "machine/RegistryStore.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "values") {
        HKEY key = nullptr;
        if (RegCreateKeyA(HKEY_LOCAL_MACHINE, argv[2], &key) != ERROR_SUCCESS)
            return 2;
        const int count = std::stoi(argv[4]);
        for (DWORD i = 0; i < static_cast<DWORD>(count); ++i) {
            const std::string name = argv[3] + std::to_string(i);
            if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) != ERROR_SUCCESS)
                return 3;
        }
        RegCloseKey(key);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "batches") {
        LONG status = ERROR_SUCCESS;
        auto registry = WinShim::RegistryStore::ForMachine(WinShim::CurrentMachine(), status);
        if (!registry)
            return 2;
        const int size = std::stoi(argv[3]);
        const int stop = std::stoi(argv[4]);
        for (int batch = 0;; ++batch) {
            status = registry->Transaction([&]() -> LONG {
                WinShim::KeyId key = 0;
                LONG result = registry->Create(WinShim::LocalMachineKey,
                                               std::string(argv[2]) + "\\batch" + std::to_string(batch), key);
                for (int i = 0; i < size && result == ERROR_SUCCESS; ++i) {
                    result = registry->Set(key, "v" + std::to_string(i), REG_SZ, std::string(8000, 'x') + '\0');
                    if (batch == stop && i == size / 2) {
                        std::printf("mid\n");
                        std::fflush(stdout);
                        for (;;)
                            pause();
                    }
                }
                return result;
            });
            if (status != ERROR_SUCCESS)
                return 3;
            std::printf("%d\n", batch);
            std::fflush(stdout);
        }
    }
    return 1;
}
