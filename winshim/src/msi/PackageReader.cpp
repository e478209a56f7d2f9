#include "PackageReader.h"

#include "HelperProcess.h"
#include "PackageReply.h"

namespace WinShim::Msi {

namespace {

// Reading takes well under a second and the largest cabinets a few; a helper still busy after
// this long hangs on its input.
constexpr std::chrono::minutes readerTimeLimit{2};

} // namespace

ReadResult ReadPackageApart(const std::string& hostPath, PackageData& data, std::string& error)
{
    const HelperOutcome outcome = RunHelper(VERIDOCK_MSI_READER, {"read", hostPath}, readerTimeLimit);
    switch (outcome.end) {
    case HelperOutcome::End::Answered:
        return ReadPackageReply(outcome.output, data, error);
    case HelperOutcome::End::NotStarted:
        error = outcome.detail;
        return ReadResult::NoReader;
    case HelperOutcome::End::Crashed:
    case HelperOutcome::End::TimedOut:
        break;
    }
    error = "the package breaks its reader: " + outcome.detail;
    return ReadResult::Invalid;
}

bool ExtractCabinetApart(const std::string& packagePath, const std::string& cabinet, const std::string& folder,
                         std::string& error)
{
    const HelperOutcome outcome =
        RunHelper(VERIDOCK_MSI_READER, {"extract", packagePath, cabinet, folder}, readerTimeLimit);
    if (outcome.end == HelperOutcome::End::Answered)
        return ReadExtractionReply(outcome.output, error);
    error = "the cabinet " + cabinet + " breaks its reader: " + outcome.detail;
    return false;
}

} // namespace WinShim::Msi
