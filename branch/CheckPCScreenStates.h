#pragma once

#include <optional>
#include <vector>

namespace Veridock::Branch {

// The situations of the wizard page (CheckPCScreen). Each shows a fixed set of controls; the
// page moves between them only along the table below, so every situation it can reach is known
// and each can be shown to have a way on or back.
enum class PageState
{
    KitSelection,    // kits and browsers to choose
    Connecting,      // the configuration is on its way
    NoConfiguration, // none came, or it names no package for the kit
    Checking,        // the kit's packages are looked for
    ReadyToSetUp,    // some are missing
    SettingUp,
    SetUpStopped,  // held after the package in progress
    ChangePending, // "Изменить" during a set-up: the package in progress ends first
    SetUpDone,
    SetUpFailed,
    SetUpDeclined, // the user turned down the CSP form: the run ended there
    SignCheck,     // the third step
    Closed,        // the wizard has ended
};

enum class PageEvent
{
    // Clicks.
    StartCheckClicked,
    RestartClicked,
    ChangeKitClicked,
    StartSetUpClicked,
    StopClicked,
    ResumeClicked,
    CheckSignClicked,
    OpenCheckPageClicked,
    FinishClicked,
    // Reports of the run.
    ConfigurationReceived,
    ConfigurationMissing,
    AllPresent,
    SomeMissing,
    SetUpSucceeded,
    SetUpFailed,
    Declined,
    Drained,
};

// The page's controls; each click is one event.
enum class PageControl
{
    StartChecking,
    Restart,
    ChangeKit,
    StartSetUp,
    Stop,
    Resume,
    CheckSign,
    OpenCheckPage,
    Finish,
};

struct PageTransition
{
    PageState from;
    PageEvent event;
    PageState to;
};

namespace PageTable {

const std::vector<PageTransition>& Transitions();
// Where event leads from state; nothing when the state does not take the event (a late report
// of a run the page has moved on from).
std::optional<PageState> Next(PageState state, PageEvent event);
// The controls the state shows, each enabled; the page hides every other one.
const std::vector<PageControl>& ControlsOf(PageState state);
PageEvent EventOf(PageControl control);
const char* ObjectNameOf(PageControl control);
const char* NameOf(PageState state);
const char* NameOf(PageEvent event);
// The states whose set-up is under way: closing the window asks first.
bool IsSettingUp(PageState state);

} // namespace PageTable

} // namespace Veridock::Branch
