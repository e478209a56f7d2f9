// The two per-package procedures of the connector over scripted packages: what they report, what
// they return and how their stage records close.
#include "core/PackageProcedures.h"

#include "support/LogCapture.h"
#include "support/NoQuestions.h"
#include "support/ScriptedPackage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Veridock;
using Core::Status;
using Veridock::Test::PackageScript;
namespace Support = Veridock::Test;

namespace {

struct Report
{
    Status status;
    int percentages;
    bool operator==(const Report& other) const { return status == other.status && percentages == other.percentages; }
};

void PrintTo(const Report& r, std::ostream* os)
{
    *os << "{" << static_cast<int>(r.status) << ", " << r.percentages << "}";
}

class PackageProceduresTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { capture = new Veridock::Test::LogCapture; }
    static void TearDownTestSuite() { delete capture; }

    // The stage records of the given text written since the last call.
    static std::vector<std::string> Stages(const std::string& stage)
    {
        std::vector<std::string> found;
        for (const std::string& line : capture->NewLines()) {
            const size_t at = line.find(stage + ": ");
            if (at != std::string::npos)
                found.push_back(line.substr(at));
        }
        return found;
    }

    Support::ScriptedPackage Package(const PackageScript& script, bool mandatory)
    {
        book->Set("P", script);
        Support::ScriptedPackage package(book);
        package.setGuiName("P");
        package.setMandatoryDelivery(mandatory);
        return package;
    }

    Core::StatusCallback Recorder()
    {
        return [this](const std::string& name, Status status, int p) {
            EXPECT_EQ(name, "P");
            reports.push_back({status, p});
        };
    }

    static Veridock::Test::LogCapture* capture;
    std::shared_ptr<Support::ScriptBook> book = std::make_shared<Support::ScriptBook>();
    std::vector<Report> reports;
    Veridock::Test::NoQuestions questions;
};

Veridock::Test::LogCapture* PackageProceduresTest::capture = nullptr;

TEST_F(PackageProceduresTest, CheckingPackage)
{
    for (const bool present : {true, false}) {
        PackageScript script;
        script.detection = {present ? Status::Success : Status::NotFound};
        Support::ScriptedPackage package = Package(script, true);
        reports.clear();
        Stages("CheckingPackage");
        EXPECT_EQ(Core::CheckingPackage(package, Recorder()), present);
        EXPECT_EQ(reports, (std::vector<Report>{{present ? Status::Found : Status::NotFound, 0}}));
        EXPECT_EQ(Stages("CheckingPackage"),
                  (std::vector<std::string>{"CheckingPackage: start", present ? "CheckingPackage: successful"
                                                                              : "CheckingPackage: unsuccessful"}));
    }
    // Without a callback the package is still examined.
    Support::ScriptedPackage package = Package({}, false);
    EXPECT_FALSE(Core::CheckingPackage(package, {}));
}

TEST_F(PackageProceduresTest, InstallingAndConfiguringPackages)
{
    struct Case
    {
        const char* what;
        Status detection;
        Status installing;
        Status configuring;
        bool mandatory;
        std::vector<Report> reports;
        bool result;
    };
    const std::vector<Case> cases = {
        {"present and configured",
         Status::Success,
         Status::InstallFailed,
         Status::Success,
         true,
         {{Status::Found, 0}},
         true},
        {"present, configuration fails, optional",
         Status::Success,
         Status::Success,
         Status::ConfigureFailed,
         false,
         {{Status::ConfigureFailed, 0}},
         false},
        {"installed and configured",
         Status::NotFound,
         Status::Success,
         Status::Success,
         true,
         {{Status::Downloading, 40}, {Status::Success, 0}},
         true},
        {"other version installed, configured",
         Status::NotFound,
         Status::Found,
         Status::Success,
         true,
         {{Status::Downloading, 40}, {Status::Found, 0}},
         true},
        {"installed, configuration fails, optional",
         Status::NotFound,
         Status::Success,
         Status::ConfigureFailed,
         false,
         {{Status::Downloading, 40}, {Status::Success, 0}, {Status::ConfigureFailed, 0}},
         true},
        {"installed, configuration fails, mandatory",
         Status::NotFound,
         Status::Success,
         Status::ConfigureFailed,
         true,
         {{Status::Downloading, 40}, {Status::Success, 0}, {Status::ConfigureFailed, 0}},
         false},
        {"installer fails, mandatory",
         Status::NotFound,
         Status::InstallFailed,
         Status::Success,
         true,
         {{Status::Downloading, 40}, {Status::InstallFailed, 0}},
         false},
        {"download fails, optional",
         Status::NotFound,
         Status::DownloadFailed,
         Status::Success,
         false,
         {{Status::Downloading, 40}, {Status::DownloadFailed, 0}},
         true},
    };
    const std::string stage = "InstallingAndConfiguringPackages";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageScript script;
        script.detection = {c.detection};
        script.installing = c.installing;
        script.configuring = c.configuring;
        script.progress = {40};
        Support::ScriptedPackage package = Package(script, c.mandatory);
        reports.clear();
        Stages(stage);
        EXPECT_EQ(Core::InstallingAndConfiguringPackages(package, Recorder(), questions).succeeded, c.result);
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(Stages(stage), (std::vector<std::string>{stage + ": start",
                                                           stage + (c.result ? ": successful" : ": unsuccessful")}));
        // Configuring follows only a present or an installed package.
        const std::vector<std::string> calls = book->Calls();
        const bool configured =
            c.detection == Status::Success || c.installing == Status::Success || c.installing == Status::Found;
        EXPECT_EQ(calls.back() == "Configuring P", configured);
    }
}

} // namespace
