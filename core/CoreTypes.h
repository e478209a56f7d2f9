#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Veridock::Core {

// The state of a package as the screen shows it.
enum class Status : int
{
    Success = 0,
    DownloadFailed = 1,
    InstallFailed = 2,
    Installing = 3,
    ConfigureFailed = 4,
    Downloading = 5,
    NotFound = 6,
    Found = 7,
};

// Result of the certificate, download and root-certificate operations.
enum class ErrorCode : int
{
    Success = 0,
    UnknownError = 1,
    SystemError = 2,
    NoRealization = 3,
    NoSmartCards = 4,
    UnknownStoreType = 5,
    NoCryptoProvider = 6,
    DownloadError = 7,
};

enum class StoreType : int
{
    UserPersonal = 0,
    UserRoot = 1,
    MachinePersonal = 2,
    MachineRoot = 3,
};

// The role of a package inside a crypto-provider kit.
enum class PackageTag : int
{
    None = 0,
    CryptoProCSP = 1,
    CryptoProCadesPlugin = 2,
    VipnetCSP = 3,
    RutokenDrivers = 4,
    RutokenPlugin = 5,
    JacartaClient = 6,
    JCWebClient = 7,
    TavrelToolBox = 8,
};

enum class WebBrowserType : int
{
    None = -1,
    Yandex = 0,
    Chrome = 1,
    Firefox = 2,
    Opera = 3,
    Edge = 4,
    Atom = 5,
};

// Local time as the time source reports it.
struct DateTime
{
    int milliseconds = 0;
    int seconds = 0;
    int minutes = 0;
    int hours = 0;
    int day = 0;
    int month = 0; // 1..12
    int year = 0;
    std::string monthName; // "January".."December"
};

// Percentage of a transfer done; an empty callback reports nothing.
using ProgressCallback = std::function<void(int)>;

std::string ErrorCodeName(ErrorCode code);
std::string StoreTypeName(StoreType type);
PackageTag PackageTagFromText(std::string_view text);
// The configuration name of a browser kind, empty for a value outside the table.
std::string WebBrowserTypeName(WebBrowserType type);
int WebBrowserTypeFromName(const std::string& name);

// "January".."December" for 1..12, empty otherwise.
std::string EnglishMonthName(int month);

} // namespace Veridock::Core
