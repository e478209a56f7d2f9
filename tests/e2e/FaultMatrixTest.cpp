// Every fault of the table through the whole wizard: the devserver's switches make the fault, a
// child process runs the real application on a fresh machine and checks the page, and this test
// checks the user's log. Then the fault is cleared and a later run on the same machine must set
// the kit up.
#include "FaultRows.h"
#include "SetUpRig.h"

#include "TestMachine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>

using namespace Veridock::Test;

namespace {

// Long enough for a slow run on a busy machine, short enough that a hang fails the row, not ctest.
constexpr int kRunLimitMs = 90000;

std::string WithServer(std::string pattern, const std::string& baseUrl)
{
    const std::string placeholder = "@BASE_URL@";
    for (size_t at = pattern.find(placeholder); at != std::string::npos; at = pattern.find(placeholder))
        pattern.replace(at, placeholder.size(), baseUrl);
    return pattern;
}

} // namespace

TEST(FaultMatrix, EachFaultEndsInItsRecordsAndALaterRunSucceeds)
{
    SetUpRig rig;
    for (const FaultRow& row : FaultRows()) {
        SCOPED_TRACE(row.name);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(rig.ClearFaults());
        ASSERT_TRUE(rig.SetFaults(row));
        const auto machine = rig.NewMachine();
        ASSERT_FALSE(machine.empty());

        const int faulty = rig.WaitRun(rig.StartRun(row, machine), kRunLimitMs);
        EXPECT_EQ(faulty, 0) << (faulty == -1 ? "the run hung and was killed\n" : "") << rig.Output();
        const std::string log = SetUpRig::UserLog(machine);
        std::string shown;
        for (const std::string& record : row.records) {
            const std::string line = FindRecord(log, WithServer(record, rig.server().baseUrl()));
            EXPECT_FALSE(line.empty()) << "no record " << record;
            shown += "\n    " + line;
        }
        for (const std::string& record : row.absentRecords) {
            EXPECT_EQ(FindRecord(log, WithServer(record, rig.server().baseUrl())), "") << "record " << record;
        }
        if (row.down == Down::LogCollector)
            EXPECT_TRUE(rig.server().LogLines().empty());

        // The fault cleared, the same machine: the kit gets set up and the collector hears of it.
        ASSERT_TRUE(rig.ClearFaults());
        const int later = rig.WaitRun(rig.StartRun(FindFaultRow("clean"), machine), kRunLimitMs);
        EXPECT_EQ(later, 0) << (later == -1 ? "the later run hung and was killed\n" : "") << rig.Output();
        std::string installed;
        RunTool({MachineTool().string(), "--machine", machine.string(), "installed"}, &installed);
        EXPECT_NE(installed.find(kCspRow), std::string::npos) << installed;
        EXPECT_NE(installed.find(kPluginRow), std::string::npos) << installed;
        // Both runs downloaded into folders of their own and removed them, and the emptied folders
        // above them, when they ended.
        const std::filesystem::path veridock = machine / "drive_c/ProgramData/Veridock";
        EXPECT_FALSE(std::filesystem::exists(veridock)) << "a run left its downloads folder";
        bool collected = false;
        for (const std::string& line : rig.server().LogLines())
            collected = collected || line.find("Veridock::Core::DirectDownloader::DownloadFile") != std::string::npos;
        EXPECT_TRUE(collected) << "the collector heard nothing of the later run";
        if (HasFailure()) {
            std::cout << "---- user's log of the faulty run (" << row.name << ") ----\n" << log << std::endl;
            return;
        }
        std::cout
            << "[ row ] " << row.name << ": "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count()
            << " ms; the user's log shows:" << shown << std::endl;
    }
}
