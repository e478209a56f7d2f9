#pragma once

#include "core/UserQuestions.h"

#include <optional>

namespace Veridock::QDependent {

// An unattended run's answers, given with its command line before the run starts: the vendor's form
// from the user file (an empty user when its consent is refused), and nobody to ask about anything
// that needs a person at the desk.
class QuietAnswers : public Core::UserQuestions
{
public:
    // cspUser: the user file's answer; nothing when the run has no user file.
    explicit QuietAnswers(std::optional<Core::CspUser> cspUser) : cspUser(std::move(cspUser)) {}

    Answer InstallWithFullUi(const Core::Package& package) override;
    Core::CspUser CspUserData() override;
    bool ConfirmClose() override { return true; }
    void DeclineOpen() override {}

private:
    const std::optional<Core::CspUser> cspUser;
};

} // namespace Veridock::QDependent
