#pragma once

#include <optional>
#include <vector>

namespace Veridock::Branch {

// The situations of the wizard page (CheckPCScreen). Each shows a fixed set of controls and its
// view row (PageView); the page moves between them only along the table below, so every situation
// it can reach is known and each can be shown to have a way on or back.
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
    // Reports that change what a situation shows without moving it (see Next).
    PackageReported,
    RootCertsReported,
    CertsFound,
    RedirectDue, // the third step's wait for the check page is over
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

// The parts of the page a situation may show; it hides every other one.
enum class PageFrame
{
    Description,   // under the title
    KitChoice,     // the provider tiles
    BrowserChoice, // the browser buttons
    Column,        // the right-hand column
    Summary,       // the chosen kit and browser in that column, with "Изменить"
    StatusList,    // the rows of the check and the set-up
    Messages,      // the frame of the two pop-ups
    Certificates,  // the third step's certificates
};

enum class PageTitle
{
    Check,
    SetUp,
    SignCheck,
};

// Where the step indicator stands, in the order the wizard walks it.
enum class PageStep
{
    Checking,   // the first step current
    SettingUp,  // the first done, the second current
    SetUpEnded, // both done
    SignCheck,  // the third step shown, and current
};

// What a pop-up does in a situation.
enum class PopupRule
{
    Hidden,  // hidden while the situation lasts
    MayShow, // keeps what it showed; the situation's own work may show it
    Held,    // shown on the way in and kept there until the situation ends
};

// What a situation shows besides its controls.
struct PageView
{
    std::vector<PageFrame> frames;
    PageTitle title;
    PageStep step;
    PopupRule info;
    PopupRule warning;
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
// of a run the page has moved on from). A report that only changes what the page shows stays in
// the state whose view shows the part it changes: a package's status and the root certificates go
// to the status list, the certificates found and the end of the wait to the certificates.
std::optional<PageState> Next(PageState state, PageEvent event);
// What the state shows; nothing for Closed, whose window goes as it stands.
std::optional<PageView> ViewOf(PageState state);
bool Shows(const PageView& view, PageFrame frame);
const char* ObjectNameOf(PageFrame frame);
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
