#include "core/CoreTypes.h"

#include "core/BrowserCatalog.h"
#include "core/PackageTraits.h"

#include <array>

namespace Veridock::Core {

std::string ErrorCodeName(ErrorCode code)
{
    switch (code) {
    case ErrorCode::Success:
        return "success";
    case ErrorCode::SystemError:
        return "system error";
    case ErrorCode::NoRealization:
        return "no realization";
    case ErrorCode::NoSmartCards:
        return "no smart cards";
    case ErrorCode::UnknownStoreType:
        return "unknown store type";
    case ErrorCode::NoCryptoProvider:
        return "no crypto provider";
    case ErrorCode::DownloadError:
        return "download error";
    case ErrorCode::UnknownError:
        break;
    }
    return "unknown error";
}

std::string StoreTypeName(StoreType type)
{
    switch (type) {
    case StoreType::UserPersonal:
        return "UserPersonal";
    case StoreType::UserRoot:
        return "UserRoot";
    case StoreType::MachinePersonal:
        return "MachinePersonal";
    case StoreType::MachineRoot:
        return "MachineRoot";
    }
    return "UnknownStore";
}

PackageTag PackageTagFromText(std::string_view text)
{
    return PackageTraits::OfText(text).tag;
}

std::string WebBrowserTypeName(WebBrowserType type)
{
    const BrowserRow* row = BrowserCatalog::Find(type);
    return row ? row->name : std::string();
}

int WebBrowserTypeFromName(const std::string& name)
{
    const BrowserRow* row = BrowserCatalog::FindByName(name);
    return row ? static_cast<int>(row->type) : -1;
}

std::string EnglishMonthName(int month)
{
    static const std::array<const char*, 12> names{"January",   "February", "March",    "April",
                                                   "May",       "June",     "July",     "August",
                                                   "September", "October",  "November", "December"};
    if (month < 1 || month > 12)
        return {};
    return names[static_cast<size_t>(month - 1)];
}

} // namespace Veridock::Core
