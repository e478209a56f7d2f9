#pragma once

#include "core/UserQuestions.h"

#include <atomic>

namespace Veridock::Test {

// Answers every question of a run "no", as a user who turns each one down would, and counts them.
class NoQuestions : public Core::UserQuestions
{
public:
    Answer InstallWithFullUi(const Core::Package&) override
    {
        ++asked;
        return Answer::No;
    }
    Core::CspUser CspUserData() override
    {
        ++asked;
        return {};
    }
    bool ConfirmClose() override
    {
        ++asked;
        return false;
    }
    void DeclineOpen() override { ++declines; }

    std::atomic<int> asked{0};
    std::atomic<int> declines{0};
};

} // namespace Veridock::Test
