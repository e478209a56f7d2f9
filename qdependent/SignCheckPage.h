#pragma once

#include <string>

namespace Veridock::QDependent::SignCheckPage {

enum class Result
{
    Opened,
    NoAddress,     // the configuration names no page
    BadAddress,    // the configured text is not a plain web address
    NoBrowser,     // no browser is chosen
    BrowserFailed, // the browser could not be started (also: no desktop shell to start it as the user)
};

// The page's address as the browser gets it on its command line: fully percent-encoded and in
// double quotes, so that nothing in the configured text can add options or further arguments for
// the browser. Empty for anything but an absolute http or https address with a host.
std::string BrowserArgument(const std::string& url);

// Opens the page in the browser the user chose (the process-wide browser setting) and writes the
// records of the attempt.
Result Open(const std::string& url);

} // namespace Veridock::QDependent::SignCheckPage
