#include "qdependent/LicenceLink.h"

#include "qdependent/SignCheckPage.h"

#include "core/Log.h"

namespace Veridock::QDependent::LicenceLink {

bool Open(const QString& link,
          const std::function<bool(const std::string& context, const std::string& address)>& openAsUser)
{
    const std::string context = "Veridock::QDependent::LicenceLink::Open";
    const std::string url = link.toStdString();
    // The shell puts the address into the handler's command line: it must stay one plain argument.
    const std::string quoted = SignCheckPage::BrowserArgument(url);
    if (quoted.empty()) {
        Core::Log(context + ": \"" + url + "\": not an http or https address, not opened", Core::LogLevel::Error, true);
        return false;
    }
    const std::string address = quoted.substr(1, quoted.size() - 2);
    if (!openAsUser) {
        Core::Log(context + ": \"" + address + "\": no realization to open it with", Core::LogLevel::Error, true);
        return false;
    }
    if (!openAsUser(context + ": \"" + address + "\"", address))
        return false;
    Core::Log(context + ": \"" + address + "\": opened", Core::LogLevel::Trace, true);
    return true;
}

} // namespace Veridock::QDependent::LicenceLink
