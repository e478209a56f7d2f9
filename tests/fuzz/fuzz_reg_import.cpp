// libFuzzer target: any bytes as a .reg file given to the registry importer (UTF-16LE with its
// byte-order mark or UTF-8), into a machine of the fuzzer's own.
#include "FuzzFile.h"

#include "machine/RegFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::shared_ptr<WinShim::RegistryStore> registry = [] {
        LONG status = 0;
        auto store = WinShim::RegistryStore::ForMachine(Veridock::Fuzz::WorkFolder(), status);
        if (!store)
            std::abort();
        return store;
    }();
    const std::string& file = Veridock::Fuzz::InputFile(".reg");
    Veridock::Fuzz::WriteInput(file, data, size);
    std::string error;
    if (!WinShim::ImportRegFile(*registry, file, error) && error.empty())
        std::abort(); // a refused file always says which line
    // Whatever was taken must be exportable again.
    std::string text;
    WinShim::ExportRegText(*registry, "HKEY_CURRENT_USER", text, error);
    WinShim::ExportRegText(*registry, "HKEY_LOCAL_MACHINE", text, error);
    return 0;
}
