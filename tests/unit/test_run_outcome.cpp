// How a set-up run is judged: the rules the window and an unattended run share.
#include "core/RunOutcome.h"

#include <gtest/gtest.h>

#include <map>

using Veridock::Core::RunOutcome;
using Verdict = RunOutcome::Verdict;

namespace {

struct Note
{
    const char* name;
    bool mandatory;
    bool succeeded;
};

} // namespace

TEST(RunOutcome, VerdictOfTheLastWordOnEachPackageAndTheRoots)
{
    struct Case
    {
        const char* what;
        std::vector<Note> notes;
        int roots; // -1 not yet, 0 failed, 1 installed
        const char* declined;
        Verdict verdict;
    };
    const Case cases[] = {
        {"all there", {{"A", true, true}, {"B", false, true}}, 1, nullptr, Verdict::Succeeded},
        {"optional failed", {{"A", true, true}, {"B", false, false}}, 1, nullptr, Verdict::Succeeded},
        {"mandatory failed", {{"A", true, false}, {"B", false, true}}, 1, nullptr, Verdict::Failed},
        {"re-check found it", {{"A", true, false}, {"A", true, true}}, 1, nullptr, Verdict::Succeeded},
        {"re-check lost it", {{"A", true, true}, {"A", true, false}}, 1, nullptr, Verdict::Failed},
        {"roots failed", {{"A", true, true}}, 0, nullptr, Verdict::Failed},
        {"roots not yet done", {{"A", true, true}}, -1, nullptr, Verdict::Failed},
        {"nothing to set up", {}, 1, nullptr, Verdict::Succeeded},
        {"declined", {{"A", true, true}}, 1, "CSP", Verdict::Declined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOutcome outcome;
        for (const Note& note : c.notes)
            outcome.NotePackage(note.name, note.mandatory, note.succeeded);
        if (c.roots >= 0)
            outcome.NoteRootCerts(c.roots == 1);
        if (c.declined)
            outcome.NoteDeclined(c.declined);
        EXPECT_EQ(outcome.verdict(), c.verdict);
        EXPECT_EQ(outcome.rootCertsDone(), c.roots >= 0);
    }
}

TEST(RunOutcome, NamesTheFailedAndTheRestartsAndResets)
{
    RunOutcome outcome;
    outcome.NotePackage("B", true, false);
    outcome.NotePackage("A", true, false);
    outcome.NotePackage("C", false, false);
    outcome.NoteRestartNeeded("A");
    outcome.NoteRestartNeeded("A");
    outcome.NoteDeclined("CSP");
    outcome.NoteDeclined("other");
    EXPECT_EQ(outcome.failedMandatory(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(outcome.restartNeeded(), std::vector<std::string>{"A"});
    EXPECT_EQ(outcome.declinedPackage(), "CSP");
    outcome.Reset();
    EXPECT_TRUE(outcome.failedMandatory().empty());
    EXPECT_TRUE(outcome.restartNeeded().empty());
    EXPECT_EQ(outcome.declinedPackage(), "");
    EXPECT_FALSE(outcome.rootCertsDone());
}

// What an installation said goes to the outcome of its own package only: its code, its restart,
// its declined question.
TEST(RunOutcome, TakesWhatEachInstallationSaid)
{
    RunOutcome outcome;
    Veridock::Core::InstallResult msi;
    msi.status = Veridock::Core::Status::Success;
    msi.installerCode = 3010;
    msi.restartRequested = true;
    outcome.NoteInstall("MSI", msi);
    outcome.NoteInstall("EXE", Veridock::Core::InstallResult{});
    Veridock::Core::InstallResult form;
    form.status = Veridock::Core::Status::DownloadFailed;
    form.declined = true;
    outcome.NoteInstall("CSP", form);
    EXPECT_EQ(outcome.restartNeeded(), std::vector<std::string>{"MSI"});
    EXPECT_EQ(outcome.installerResults(), (std::map<std::string, long>{{"MSI", 3010}}));
    EXPECT_EQ(outcome.declinedPackage(), "CSP");
    EXPECT_EQ(outcome.verdict(), RunOutcome::Verdict::Declined);
}
