#pragma once
// What the shell runs for an address: the command registered for its scheme.

#include <string>

namespace WinShim {

// True for "scheme:rest" with a scheme of two or more letters (a drive letter is one).
bool IsUrl(const std::string& file);

// The command line that opens url: the user's choice for the scheme (its ProgId's
// shell\open\command), else the scheme's own shell\open\command under HKEY_CLASSES_ROOT, with "%1"
// replaced by the address (appended in quotes where the command has no "%1"). Empty when the scheme
// has no handler.
std::string UrlCommand(const std::string& url);

} // namespace WinShim
