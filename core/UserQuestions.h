#pragma once

#include <string>

namespace Veridock::Core {

class Package;

// The personal data the CSP vendor's service asks for before it hands out the distribution. All
// three empty: the user gave none.
struct CspUser
{
    std::string fullName;
    std::string company;
    std::string email;

    bool Empty() const { return fullName.empty() && company.empty() && email.empty(); }
};

// The questions a set-up run asks its user, answered by whoever runs it: the window with its
// dialogs, an unattended run from its command line. Given to the connector by whoever composes the
// program; the packages ask through it on the worker thread, which waits for the answer.
class UserQuestions
{
public:
    enum class Answer
    {
        Yes,
        No,
        NobodyToAsk, // an unattended run: nothing that needs a person may start
    };

    virtual ~UserQuestions() = default;

    // Whether to open the package's installer with its own interface, since this Windows lies
    // outside the versions the package was tried on.
    virtual Answer InstallWithFullUi(const Package& package) = 0;
    // The user's data for the vendor's form; empty when the user declines.
    virtual CspUser CspUserData() = 0;
    // Whether to end the set-up under way and close the program.
    virtual bool ConfirmClose() = 0;
    // Answers every question still open "no" and closes it: the run that asked was left.
    virtual void DeclineOpen() = 0;
};

} // namespace Veridock::Core
