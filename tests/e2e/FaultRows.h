#pragma once
// The faults a set-up run meets and what the user sees and the log keeps for each. Shared by the
// test that sets the faults up and by the wizard run that a child process makes.

#include <string>
#include <utility>
#include <vector>

namespace Veridock::Test {

enum class Outcome
{
    NoConfiguration, // the check stops at the connection row
    SetUpFailed,     // the set-up ends with "Не удалось настроить компьютер"
    SetUpDone,       // the set-up ends with the kit's finished text
};

enum class Down
{
    Nothing,
    ConfigurationServer,
    LogCollector
};

struct FaultRow
{
    const char* name;
    std::vector<std::string> faults;   // queries of PUT /devserver/faults
    std::vector<std::string> switches; // queries of PUT /devserver/vendor/switches
    Down down = Down::Nothing;
    // While the request of probePath is under way and the row probeRow has not reached its end,
    // the window takes a click; empty: no transfer is slow enough to catch.
    const char* probePath = "";
    const char* probeRow = "";
    Outcome outcome = Outcome::SetUpDone;
    std::vector<std::pair<std::string, std::string>> rows; // row name, its text at the end
    std::vector<std::string> records;                      // in the user's log; @BASE_URL@ is the server
    std::vector<std::string> absentRecords;                // never in the user's log
};

const std::vector<FaultRow>& FaultRows();
// The row of that name; the name "clean" is a run without faults that must set the kit up.
const FaultRow& FindFaultRow(const std::string& name);

// The kit all rows set up: CryptoPro CSP from the vendor's service and the plug-in by direct download.
constexpr int kFaultKit = 0;
constexpr const char* kCspRow = "КриптоПро CSP";
constexpr const char* kPluginRow = "КриптоПро ЭЦП Browser plug-in";
constexpr const char* kConnectionRow = "Соединение с интернетом";
constexpr const char* kRootsRow = "Корневые сертификаты";

} // namespace Veridock::Test
