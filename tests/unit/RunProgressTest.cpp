// The run model the wizard's rows and the unattended run's report are both drawn from: what each
// sequence of reports makes of a package.
#include "core/RunProgress.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Veridock::Core;
using State = RunProgress::State;
using Action = RunProgress::Action;

namespace {

struct Report
{
    Status status;
    int percent;
};

RunProgress CheckedRun(bool found)
{
    RunProgress progress;
    progress.BeginCheck({{"A", true}, {"B", false}});
    progress.Apply("A", found ? Status::Found : Status::NotFound, 0);
    progress.BeginSetUp();
    return progress;
}

} // namespace

TEST(RunProgress, SetUpReportsGiveStateActionAndWhatIsThereAfterwards)
{
    const struct
    {
        const char* what;
        std::vector<Report> reports;
        State state;
        int percent;
        Action action;
        std::optional<bool> foundAfter;
    } cases[] = {
        {"nothing yet", {}, State::Waiting, 0, Action::NotReached, std::nullopt},
        {"configured where it was", {{Status::Found, 0}}, State::Found, 0, Action::Configured, true},
        {"downloading", {{Status::Downloading, 42}}, State::Downloading, 42, Action::Downloading, std::nullopt},
        {"the installer took over",
         {{Status::Downloading, 42}, {Status::Downloading, 100}},
         State::Installing,
         0,
         Action::Installing,
         std::nullopt},
        {"installed", {{Status::Downloading, 100}, {Status::Success, 0}}, State::Installed, 0, Action::Installed, true},
        {"another version counts",
         {{Status::Downloading, 100}, {Status::Found, 0}},
         State::Found,
         0,
         Action::Configured,
         true},
        {"an executable's re-check finds it",
         {{Status::Success, 0}, {Status::Found, 0}},
         State::Found,
         0,
         Action::Installed,
         true},
        {"an executable's re-check misses it",
         {{Status::Success, 0}, {Status::NotFound, 0}},
         State::NotFound,
         0,
         Action::Installed,
         false},
        {"download failed", {{Status::DownloadFailed, 0}}, State::DownloadFailed, 0, Action::DownloadFailed, false},
        {"install failed", {{Status::InstallFailed, 0}}, State::InstallFailed, 0, Action::InstallFailed, false},
        {"configure failed", {{Status::ConfigureFailed, 0}}, State::ConfigureFailed, 0, Action::ConfigureFailed, true},
        {"installing says nothing of the action",
         {{Status::Installing, 0}},
         State::Installing,
         0,
         Action::NotReached,
         std::nullopt},
        {"an unknown status changes nothing",
         {{static_cast<Status>(99), 0}},
         State::Waiting,
         0,
         Action::NotReached,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunProgress progress = CheckedRun(false);
        for (const Report& report : c.reports)
            progress.Apply("A", report.status, report.percent);
        const RunProgress::Package* a = progress.Find("A");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->state, c.state);
        EXPECT_EQ(a->percent, c.percent);
        EXPECT_EQ(a->action, c.action);
        EXPECT_EQ(a->foundAfter, c.foundAfter);
        EXPECT_EQ(a->foundBefore, false) << "the set-up leaves what the check found";
        EXPECT_TRUE(a->mandatory);
    }
}

TEST(RunProgress, TheCheckSaysWhatWasThereAndTheSetUpStartsAfresh)
{
    RunProgress progress;
    progress.BeginCheck({{"A", true}, {"B", false}});
    EXPECT_EQ(progress.phase(), RunProgress::Phase::Check);
    EXPECT_EQ(progress.Apply("A", Status::Found, 0)->foundBefore, true);
    EXPECT_EQ(progress.Apply("B", Status::NotFound, 0)->state, State::NotFound);
    EXPECT_EQ(progress.Find("B")->foundBefore, false);
    EXPECT_EQ(progress.Find("B")->action, Action::NotReached) << "a check sets nothing up";
    EXPECT_EQ(progress.Apply("C", Status::Found, 0), nullptr) << "a name outside the run";

    progress.BeginSetUp();
    EXPECT_EQ(progress.phase(), RunProgress::Phase::SetUp);
    EXPECT_EQ(progress.Find("A")->state, State::Waiting);
    EXPECT_EQ(progress.Find("A")->foundBefore, true);
    EXPECT_EQ(progress.Decline("B")->state, State::Declined);
    EXPECT_EQ(progress.Decline("C"), nullptr);

    // A new check forgets the old run.
    progress.BeginCheck({{"D", false}});
    EXPECT_EQ(progress.Find("A"), nullptr);
    EXPECT_EQ(progress.packages().size(), 1u);
}

TEST(RunProgress, ActionTexts)
{
    const std::pair<Action, const char*> rows[] = {
        {Action::NotReached, "not reached"},       {Action::Downloading, "downloading"},
        {Action::Installing, "installing"},        {Action::Configured, "configured"},
        {Action::Installed, "installed"},          {Action::DownloadFailed, "download failed"},
        {Action::InstallFailed, "install failed"}, {Action::ConfigureFailed, "configure failed"},
    };
    for (const auto& [action, text] : rows)
        EXPECT_STREQ(RunProgress::ActionText(action), text);
}
