#include "qdependent/QuietAnswers.h"

#include "core/Log.h"

namespace Veridock::QDependent {

Core::UserQuestions::Answer QuietAnswers::InstallWithFullUi(const Core::Package&)
{
    return Answer::NobodyToAsk;
}

Core::CspUser QuietAnswers::CspUserData()
{
    // Nobody is there to fill the form: the answer was given with the command line.
    const Core::CspUser user = cspUser.value_or(Core::CspUser{});
    Core::Log(std::string("Veridock::QDependent::CryptoProDownloader::AskUser: answered from the user file") +
                  (user.Empty() ? ": consent refused" : ""),
              Core::LogLevel::Info, true);
    return user;
}

} // namespace Veridock::QDependent
