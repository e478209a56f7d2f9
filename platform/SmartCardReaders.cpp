// SystemManager::EnumReaders. Kept apart from the other operations because off Windows the
// smart-card service is pcsc-lite, whose declarations of the Windows types differ from the shim's.
#include "platform/SystemManager.h"

#include "platform/SystemError.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <winscard.h>

#include <string>
#include <system_error>

#ifndef _WIN32
// pcsc-lite has the one 8-bit form of the call under the plain name.
#define SCardListReadersA SCardListReaders
#endif

namespace Veridock::Platform {

namespace {

// Smart-card results as the Windows status they are.
std::error_code CardError(LONG result)
{
    return SystemError(static_cast<long>(static_cast<uint32_t>(result)));
}

// Releases the service context on every path out.
struct CardContext
{
    SCARDCONTEXT handle = 0;
    ~CardContext()
    {
        if (handle)
            SCardReleaseContext(handle);
    }
};

} // namespace

std::set<std::string> SystemManager::EnumReaders()
{
    CardContext context;
    LONG result = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context.handle);
    // Since Windows 8 the smart-card service runs only while a reader is attached: without one the
    // context fails with SCARD_E_NO_SERVICE, which means no readers, not a fault to report.
    if (result == static_cast<LONG>(SCARD_E_NO_SERVICE)) {
        context.handle = 0;
        return {};
    }
    if (result != SCARD_S_SUCCESS) {
        context.handle = 0;
        throw std::system_error(CardError(result), "SCardEstablishContext");
    }
    char* names = nullptr;
    DWORD length = SCARD_AUTOALLOCATE;
    result = SCardListReadersA(context.handle, nullptr, reinterpret_cast<char*>(&names), &length);
    if (result == static_cast<LONG>(SCARD_E_NO_READERS_AVAILABLE))
        return {};
    if (result != SCARD_S_SUCCESS || !names)
        throw std::system_error(CardError(result), "SCardListReadersA");
    std::set<std::string> readers;
    for (const char* name = names; *name; name += std::char_traits<char>::length(name) + 1) {
        const std::string reader(name);
        if (reader.find("Aktiv Co. ruToken") == std::string::npos)
            readers.insert(reader);
    }
    SCardFreeMemory(context.handle, names);
    return readers;
}

} // namespace Veridock::Platform
