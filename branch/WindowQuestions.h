#pragma once

#include "core/UserQuestions.h"

#include <functional>
#include <string>

namespace Veridock::Branch {

// The window's answers to a run's questions: each in a dialog of its own on the user-interface
// thread, while the worker that asked waits. A dialog torn down unanswered, or an application that
// quits, answers "no", so the waiting worker always goes on.
class WindowQuestions : public Core::UserQuestions
{
public:
    // openAsUser opens the form's licence link in the user's browser (the platform's service).
    explicit WindowQuestions(std::function<bool(const std::string&, const std::string&)> openAsUser = {});

    Answer InstallWithFullUi(const Core::Package& package) override;
    Core::CspUser CspUserData() override;
    // Asked on the user-interface thread, as the window closes.
    bool ConfirmClose() override;
    // On the user-interface thread.
    void DeclineOpen() override;

private:
    std::function<bool(const std::string&, const std::string&)> openAsUser;
};

} // namespace Veridock::Branch
