#include "FaultRows.h"

#include <stdexcept>

namespace Veridock::Test {

namespace {

const std::string kCsp = kCspRow;
const std::string kPlugin = kPluginRow;
const std::string kCspStage = "Installing: КриптоПро CSP 5.0.12000\": ";
const std::string kPluginStage = "Installing: КриптоПро ЭЦП Browser plug-in 2.0.14\": ";
const std::string kConfigDownload = "Veridock::Core::DirectDownloader::DownloadFile https://*/api/resources/download/"
                                    "tavrel-installer-config *config.json: ";
const std::string kPluginDownload =
    "Veridock::Core::DirectDownloader::DownloadFile @BASE_URL@/files/cadesplugin.msi *cadesplugin.msi: ";
const std::string kTransferFailed = "Veridock::Platform::DirectDownloader::Download: failed: URLDownloadToFileW: ";

// The rows of a set-up that got both packages in.
std::vector<std::pair<std::string, std::string>> AllInstalled()
{
    return {{kCsp, "Установили " + kCsp},
            {kPlugin, "Установили " + kPlugin},
            {kRootsRow, std::string("Установили ") + kRootsRow}};
}

std::vector<std::string> BothInstalledRecords()
{
    return {kCspStage + "successful", kPluginStage + "successful", kPluginDownload + "successful",
            "verified, result: success", "Veridock::Core::Configuration::InstallRootCerts: successful"};
}

} // namespace

const std::vector<FaultRow>& FaultRows()
{
    static const std::vector<FaultRow> rows = {
        {"configuration server down",
         {},
         {},
         Down::ConfigurationServer,
         "",
         "",
         Outcome::NoConfiguration,
         {{kConnectionRow, std::string("Не нашли ") + kConnectionRow}},
         {kConfigDownload + "start", kTransferFailed + "Failed to connect to 127.0.0.1 port ",
          kConfigDownload + "failed"},
         {"CheckingPackage"}},
        {"HTTP 500",
         {"path=/files/cadesplugin.msi&status=500&delayMs=2500"},
         {},
         Down::Nothing,
         "/files/cadesplugin.msi",
         kPluginRow,
         Outcome::SetUpFailed,
         {{kCsp, "Установили " + kCsp}, {kPlugin, "Не удалось загрузить " + kPlugin}},
         {kTransferFailed + "The requested URL returned error: 500", kPluginDownload + "failed",
          kPluginStage + "unsuccessful", kCspStage + "successful"},
         {kPluginDownload + "successful"}},
        {"cut body",
         {"path=/vendor/csp&cutAfter=8192&pauseAt=4096&pauseMs=2500"},
         {},
         Down::Nothing,
         "/vendor/csp",
         kCspRow,
         Outcome::SetUpFailed,
         {{kCsp, "Не удалось загрузить " + kCsp}, {kPlugin, "Установили " + kPlugin}},
         {"OnCSPDownloaded: failed: QNetworkReply error: 2", kCspStage + "unsuccessful", kPluginStage + "successful"},
         {"Start verify", kCspStage + "successful"}},
        {"slow body",
         {"path=/files/cadesplugin.msi&pauseAt=4096&pauseMs=3000"},
         {},
         Down::Nothing,
         "/files/cadesplugin.msi",
         kPluginRow,
         Outcome::SetUpDone,
         AllInstalled(),
         BothInstalledRecords(),
         {": failed"}},
        {"no content length",
         {"path=/vendor/csp&noLength=close", "path=/files/cadesplugin.msi&noLength=chunked&pauseAt=4096&pauseMs=2500"},
         {},
         Down::Nothing,
         "/files/cadesplugin.msi",
         kPluginRow,
         Outcome::SetUpDone,
         AllInstalled(),
         BothInstalledRecords(),
         {": failed"}},
        {"wrong hash",
         {"path=/vendor/csp&pauseAt=4096&pauseMs=2500"},
         {"gost=wrong"},
         Down::Nothing,
         "/vendor/csp",
         kCspRow,
         Outcome::SetUpFailed,
         {{kCsp, "Не удалось загрузить " + kCsp}, {kPlugin, "Установили " + kPlugin}},
         {"Start verify *cryptopro-csp.msi Alg: GR3411_2012_256",
          "cryptopro-csp.msi Actual hash: * Expected hash: ", "cryptopro-csp.msi verified, result: failed",
          "Start verify *cryptopro-csp.msi Alg: GR3411\n", kCspStage + "unsuccessful", kPluginStage + "successful"},
         {"verified, result: success"}},
        {"missing reply headers",
         {"path=/vendor/csp&pauseAt=4096&pauseMs=2500"},
         {"headers=none"},
         Down::Nothing,
         "/vendor/csp",
         kCspRow,
         Outcome::SetUpFailed,
         {{kCsp, "Не удалось загрузить " + kCsp}, {kPlugin, "Установили " + kPlugin}},
         {"OnCryptoProResponse:\nHttpCode: 200", "cryptopro-csp.msi Actual hash: * Expected hash: \n",
          "cryptopro-csp.msi verified, result: failed", kCspStage + "unsuccessful"},
         {"DISTRIBUTION-NUMBER", "GOST: ", "verified, result: success"}},
        {"log collector down",
         {},
         {},
         Down::LogCollector,
         "",
         "",
         Outcome::SetUpDone,
         AllInstalled(),
         BothInstalledRecords(),
         {": failed"}},
    };
    return rows;
}

const FaultRow& FindFaultRow(const std::string& name)
{
    static const FaultRow clean{"clean", {}, {}, Down::Nothing, "", "", Outcome::SetUpDone, {}, {}, {}};
    if (name == clean.name)
        return clean;
    for (const FaultRow& row : FaultRows())
        if (name == row.name)
            return row;
    throw std::invalid_argument("no fault row " + name);
}

} // namespace Veridock::Test
