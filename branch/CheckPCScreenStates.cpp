#include "branch/CheckPCScreenStates.h"

#include <algorithm>
#include <map>

namespace Veridock::Branch::PageTable {

namespace {

using S = PageState;
using E = PageEvent;
using C = PageControl;
using F = PageFrame;
using P = PopupRule;

// A report that changes one part of the page, and that part.
PageFrame FrameOfReport(PageEvent event)
{
    return event == E::CertsFound || event == E::RedirectDue ? F::Certificates : F::StatusList;
}

bool ChangesOnlyThePage(PageEvent event)
{
    return event == E::PackageReported || event == E::RootCertsReported || event == E::CertsFound ||
           event == E::RedirectDue;
}

} // namespace

const std::vector<PageTransition>& Transitions()
{
    static const std::vector<PageTransition> table = {
        {S::KitSelection, E::StartCheckClicked, S::Connecting},

        {S::Connecting, E::ConfigurationReceived, S::Checking},
        {S::Connecting, E::ConfigurationMissing, S::NoConfiguration},
        {S::Connecting, E::ChangeKitClicked, S::KitSelection},

        {S::NoConfiguration, E::RestartClicked, S::Connecting},
        {S::NoConfiguration, E::ChangeKitClicked, S::KitSelection},

        // Every package there still takes the set-up: its parameters and the root certificates.
        {S::Checking, E::AllPresent, S::SettingUp},
        {S::Checking, E::SomeMissing, S::ReadyToSetUp},
        {S::Checking, E::ChangeKitClicked, S::KitSelection},

        {S::ReadyToSetUp, E::StartSetUpClicked, S::SettingUp},
        {S::ReadyToSetUp, E::ChangeKitClicked, S::KitSelection},

        {S::SettingUp, E::StopClicked, S::SetUpStopped},
        {S::SettingUp, E::RestartClicked, S::Connecting},
        {S::SettingUp, E::ChangeKitClicked, S::ChangePending},
        {S::SettingUp, E::SetUpSucceeded, S::SetUpDone},
        {S::SettingUp, E::SetUpFailed, S::SetUpFailed},
        {S::SettingUp, E::Declined, S::SetUpDeclined},

        // The run's last task may already be under way when the user stops.
        {S::SetUpStopped, E::ResumeClicked, S::SettingUp},
        {S::SetUpStopped, E::RestartClicked, S::Connecting},
        {S::SetUpStopped, E::ChangeKitClicked, S::ChangePending},
        {S::SetUpStopped, E::SetUpSucceeded, S::SetUpDone},
        {S::SetUpStopped, E::SetUpFailed, S::SetUpFailed},
        {S::SetUpStopped, E::Declined, S::SetUpDeclined},

        // The run's end is of no interest any more: only the drained worker is.
        // A second "Изменить" does not wait: the package in progress still ends on its own.
        {S::ChangePending, E::Drained, S::KitSelection},
        {S::ChangePending, E::RestartClicked, S::Connecting},
        {S::ChangePending, E::ChangeKitClicked, S::KitSelection},

        {S::SetUpDone, E::CheckSignClicked, S::SignCheck},
        {S::SetUpDone, E::ChangeKitClicked, S::KitSelection},
        {S::SetUpDone, E::FinishClicked, S::Closed},

        {S::SetUpFailed, E::RestartClicked, S::Connecting},
        {S::SetUpFailed, E::ChangeKitClicked, S::KitSelection},
        {S::SetUpFailed, E::FinishClicked, S::Closed},

        {S::SetUpDeclined, E::RestartClicked, S::Connecting},
        {S::SetUpDeclined, E::ChangeKitClicked, S::KitSelection},

        {S::SignCheck, E::OpenCheckPageClicked, S::SignCheck},
        {S::SignCheck, E::FinishClicked, S::Closed},
    };
    return table;
}

std::optional<PageState> Next(PageState state, PageEvent event)
{
    if (ChangesOnlyThePage(event)) {
        const std::optional<PageView> view = ViewOf(state);
        if (view && Shows(*view, FrameOfReport(event)))
            return state;
        return std::nullopt;
    }
    for (const PageTransition& t : Transitions())
        if (t.from == state && t.event == event)
            return t.to;
    return std::nullopt;
}

std::optional<PageView> ViewOf(PageState state)
{
    // The check's page: the rows, the messages under them and the summary in the column.
    static const std::vector<PageFrame> run = {F::Column, F::Summary, F::StatusList, F::Messages};
    static const std::map<PageState, PageView> views = {
        {S::KitSelection,
         {{F::Description, F::KitChoice, F::BrowserChoice},
          PageTitle::Check,
          PageStep::Checking,
          P::Hidden,
          P::Hidden}},
        {S::Connecting, {run, PageTitle::Check, PageStep::Checking, P::Hidden, P::Hidden}},
        {S::NoConfiguration, {run, PageTitle::Check, PageStep::Checking, P::Hidden, P::MayShow}},
        {S::Checking, {run, PageTitle::Check, PageStep::Checking, P::Hidden, P::Hidden}},
        {S::ReadyToSetUp, {run, PageTitle::Check, PageStep::Checking, P::MayShow, P::Hidden}},
        // A stop's message outlives the resume until the package in progress ends.
        {S::SettingUp, {run, PageTitle::SetUp, PageStep::SettingUp, P::MayShow, P::MayShow}},
        {S::SetUpStopped, {run, PageTitle::SetUp, PageStep::SettingUp, P::MayShow, P::MayShow}},
        // The running package's end does not take the message away: the kit selection does.
        {S::ChangePending, {run, PageTitle::SetUp, PageStep::SettingUp, P::MayShow, P::Held}},
        {S::SetUpDone, {run, PageTitle::SetUp, PageStep::SetUpEnded, P::MayShow, P::Hidden}},
        {S::SetUpFailed, {run, PageTitle::SetUp, PageStep::SetUpEnded, P::MayShow, P::Hidden}},
        // The run stopped at the declined package: the second step stays the current one.
        {S::SetUpDeclined, {run, PageTitle::SetUp, PageStep::SettingUp, P::MayShow, P::Hidden}},
        // The summary goes; its column stays, empty, as the set-up left it.
        {S::SignCheck,
         {{F::Description, F::Column, F::Messages, F::Certificates},
          PageTitle::SignCheck,
          PageStep::SignCheck,
          P::MayShow,
          P::MayShow}},
    };
    const auto view = views.find(state);
    if (view == views.end())
        return std::nullopt;
    return view->second;
}

bool Shows(const PageView& view, PageFrame frame)
{
    return std::find(view.frames.begin(), view.frames.end(), frame) != view.frames.end();
}

const char* ObjectNameOf(PageFrame frame)
{
    switch (frame) {
    case F::Description:
        return "headerDescriptionLabel";
    case F::KitChoice:
        return "installKitSelectionFrame";
    case F::BrowserChoice:
        return "browserSelectionFrame";
    case F::Column:
        return "rightFrame";
    case F::Summary:
        return "miniInstallKitFrame";
    case F::StatusList:
        return "pkgStatusFrame";
    case F::Messages:
        return "messagePopupFrame";
    case F::Certificates:
        return "signCheckFrame";
    }
    return "";
}

const std::vector<PageControl>& ControlsOf(PageState state)
{
    // In the order the page reads, the main control of each state first.
    static const std::map<PageState, std::vector<PageControl>> controls = {
        {S::KitSelection, {C::StartChecking}},
        {S::Connecting, {C::ChangeKit}},
        {S::NoConfiguration, {C::Restart, C::ChangeKit}},
        {S::Checking, {C::ChangeKit}},
        {S::ReadyToSetUp, {C::StartSetUp, C::ChangeKit}},
        {S::SettingUp, {C::Stop, C::Restart, C::ChangeKit}},
        {S::SetUpStopped, {C::Resume, C::Restart, C::ChangeKit}},
        {S::ChangePending, {C::Restart, C::ChangeKit}},
        {S::SetUpDone, {C::CheckSign, C::Finish, C::ChangeKit}},
        {S::SetUpFailed, {C::Restart, C::Finish, C::ChangeKit}},
        {S::SetUpDeclined, {C::Restart, C::ChangeKit}},
        {S::SignCheck, {C::OpenCheckPage, C::Finish}},
        {S::Closed, {}},
    };
    return controls.at(state);
}

PageEvent EventOf(PageControl control)
{
    switch (control) {
    case C::StartChecking:
        return E::StartCheckClicked;
    case C::Restart:
        return E::RestartClicked;
    case C::ChangeKit:
        return E::ChangeKitClicked;
    case C::StartSetUp:
        return E::StartSetUpClicked;
    case C::Stop:
        return E::StopClicked;
    case C::Resume:
        return E::ResumeClicked;
    case C::CheckSign:
        return E::CheckSignClicked;
    case C::OpenCheckPage:
        return E::OpenCheckPageClicked;
    case C::Finish:
        return E::FinishClicked;
    }
    return E::FinishClicked;
}

const char* ObjectNameOf(PageControl control)
{
    switch (control) {
    case C::StartChecking:
        return "startCheckingButton";
    case C::Restart:
        return "restartCheckingButton";
    case C::ChangeKit:
        return "changeKitButton";
    case C::StartSetUp:
        return "startConfigureButton";
    case C::Stop:
        return "stopConfigureButton";
    case C::Resume:
        return "continueConfigureButton";
    case C::CheckSign:
        return "checkSign";
    case C::OpenCheckPage:
        return "openCheckPageButton";
    case C::Finish:
        return "finishConfigureButton";
    }
    return "";
}

const char* NameOf(PageState state)
{
    static const std::map<PageState, const char*> names = {
        {S::KitSelection, "KitSelection"},
        {S::Connecting, "Connecting"},
        {S::NoConfiguration, "NoConfiguration"},
        {S::Checking, "Checking"},
        {S::ReadyToSetUp, "ReadyToSetUp"},
        {S::SettingUp, "SettingUp"},
        {S::SetUpStopped, "SetUpStopped"},
        {S::ChangePending, "ChangePending"},
        {S::SetUpDone, "SetUpDone"},
        {S::SetUpFailed, "SetUpFailed"},
        {S::SetUpDeclined, "SetUpDeclined"},
        {S::SignCheck, "SignCheck"},
        {S::Closed, "Closed"},
    };
    return names.at(state);
}

const char* NameOf(PageEvent event)
{
    static const std::map<PageEvent, const char*> names = {
        {E::StartCheckClicked, "StartCheckClicked"},
        {E::RestartClicked, "RestartClicked"},
        {E::ChangeKitClicked, "ChangeKitClicked"},
        {E::StartSetUpClicked, "StartSetUpClicked"},
        {E::StopClicked, "StopClicked"},
        {E::ResumeClicked, "ResumeClicked"},
        {E::CheckSignClicked, "CheckSignClicked"},
        {E::OpenCheckPageClicked, "OpenCheckPageClicked"},
        {E::FinishClicked, "FinishClicked"},
        {E::ConfigurationReceived, "ConfigurationReceived"},
        {E::ConfigurationMissing, "ConfigurationMissing"},
        {E::AllPresent, "AllPresent"},
        {E::SomeMissing, "SomeMissing"},
        {E::SetUpSucceeded, "SetUpSucceeded"},
        {E::SetUpFailed, "SetUpFailed"},
        {E::Declined, "Declined"},
        {E::Drained, "Drained"},
        {E::PackageReported, "PackageReported"},
        {E::RootCertsReported, "RootCertsReported"},
        {E::CertsFound, "CertsFound"},
        {E::RedirectDue, "RedirectDue"},
    };
    return names.at(event);
}

bool IsSettingUp(PageState state)
{
    return state == S::SettingUp || state == S::SetUpStopped || state == S::ChangePending;
}

} // namespace Veridock::Branch::PageTable
