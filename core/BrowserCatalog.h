#pragma once

#include "core/CoreTypes.h"

#include <string>
#include <vector>

namespace Veridock::Core {

// The browsers, written once: the configuration's names, the command line's ids, the texts and
// pictures of the wizard and the report, and how a browser's registrations are recognised.
struct BrowserRow
{
    WebBrowserType type;
    const char* name; // as the configuration and the browser's Uninstall entry name it
    const char* id;   // as the command line takes it; empty for a browser nobody can choose
    const char* text; // as the wizard and the report show it
    const char* icon; // the wizard button's picture
    // Parts of a Start-menu registration or of the https association's ProgId that name it.
    std::vector<const char*> registrations;
};

namespace BrowserCatalog {

// Every browser in value order, None first.
const std::vector<BrowserRow>& Browsers();
// The row of a type, or nothing outside the table.
const BrowserRow* Find(WebBrowserType type);
// The row whose name is exactly name, or nothing.
const BrowserRow* FindByName(const std::string& name);
// The row of a command-line id, case ignored, or nothing.
const BrowserRow* FindById(const std::string& id);
// Whether a user can choose it: the wizard shows it and the command line names it.
bool Offered(const BrowserRow& row);
// The browser a registration or ProgId names, None when it names none.
WebBrowserType TypeOfRegistration(const std::string& registration);

} // namespace BrowserCatalog

} // namespace Veridock::Core
