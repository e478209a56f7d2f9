#include "core/CoreTypes.h"

#include <array>
#include <utility>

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
    static const std::array<std::pair<std::string_view, PackageTag>, 8> tags{{
        {"CryptoProCSP", PackageTag::CryptoProCSP},
        {"CryptoProCadesPlugin", PackageTag::CryptoProCadesPlugin},
        {"VipnetCSP", PackageTag::VipnetCSP},
        {"RutokenDrivers", PackageTag::RutokenDrivers},
        {"RutokenPlugin", PackageTag::RutokenPlugin},
        {"JacartaClient", PackageTag::JacartaClient},
        {"JC-WebClient", PackageTag::JCWebClient},
        {"TavrelToolBox", PackageTag::TavrelToolBox},
    }};
    for (const auto& [tagText, tag] : tags) {
        if (tagText == text)
            return tag;
    }
    return PackageTag::None;
}

namespace {

// Built once at static initialisation; walked in value order.
const std::array<std::pair<WebBrowserType, std::string>, 7> kBrowserNames{{
    {WebBrowserType::None, "None"},
    {WebBrowserType::Yandex, "Yandex"},
    {WebBrowserType::Chrome, "Google Chrome"},
    {WebBrowserType::Firefox, "Mozilla Firefox"},
    {WebBrowserType::Opera, "Opera"},
    {WebBrowserType::Edge, "Microsoft Edge"},
    {WebBrowserType::Atom, "\xD0\x90\xD1\x82\xD0\xBE\xD0\xBC"}, // "Атом"
}};

} // namespace

std::string WebBrowserTypeName(WebBrowserType type)
{
    for (const auto& [value, name] : kBrowserNames) {
        if (value == type)
            return name;
    }
    return {};
}

int WebBrowserTypeFromName(const std::string& name)
{
    for (const auto& [value, text] : kBrowserNames) {
        if (text == name)
            return static_cast<int>(value);
    }
    return -1;
}

std::string EnglishMonthName(int month)
{
    static const std::array<const char*, 12> names{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};
    if (month < 1 || month > 12)
        return {};
    return names[static_cast<size_t>(month - 1)];
}

} // namespace Veridock::Core
