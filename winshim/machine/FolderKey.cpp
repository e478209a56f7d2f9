#include "FolderKey.h"

#include <cstdlib>
#include <cstring>

namespace WinShim {

namespace {

const char* const folderVariables[] = {"VERIDOCK_MACHINE", "XDG_DATA_HOME", "HOME"};

const char* ValueOf(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

// The variables in the order MachineFolder asks them, up to the first that is set: the ones after
// it cannot change the folder.
std::string FolderKey(bool& usable)
{
    std::string key;
    for (const char* name : folderVariables) {
        const char* value = ValueOf(name);
        key += value;
        key += '\0';
        if (*value)
            break;
    }
    const char* machine = ValueOf("VERIDOCK_MACHINE");
    usable = !*machine || *machine == '/';
    return key;
}

bool SameFolderKey(const std::string& key)
{
    size_t at = 0;
    for (const char* name : folderVariables) {
        const char* value = ValueOf(name);
        const size_t length = std::strlen(value);
        if (at + length >= key.size() || key.compare(at, length, value) != 0 || key[at + length] != '\0')
            return false;
        at += length + 1;
        if (length > 0)
            break;
    }
    return at == key.size();
}

} // namespace WinShim
