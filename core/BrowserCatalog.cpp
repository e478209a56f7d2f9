#include "core/BrowserCatalog.h"

#include <algorithm>
#include <cctype>

namespace Veridock::Core::BrowserCatalog {

const std::vector<BrowserRow>& Browsers()
{
    // clang-format off
    static const std::vector<BrowserRow> rows{
        {WebBrowserType::None, "None", "", "", "", {}},
        {WebBrowserType::Yandex, "Yandex", "yandex", "Яндекс Браузер", ":/branch/icons/yandex.png", {"Yandex"}},
        {WebBrowserType::Chrome, "Google Chrome", "chrome", "Google Chrome", ":/branch/icons/chrome.png",
         {"Google Chrome", "ChromeHTML"}},
        {WebBrowserType::Firefox, "Mozilla Firefox", "firefox", "Mozilla Firefox", ":/branch/icons/firefox.png",
         {"Firefox"}},
        {WebBrowserType::Opera, "Opera", "opera", "Opera", ":/branch/icons/opera.png", {"Opera"}},
        {WebBrowserType::Edge, "Microsoft Edge", "edge", "Microsoft Edge", ":/branch/icons/microsoft-edge.png",
         {"Microsoft Edge", "MSEdgeHTM"}},
        {WebBrowserType::Atom, "Атом", "", "", "", {"Atom"}},
    };
    // clang-format on
    return rows;
}

const BrowserRow* Find(WebBrowserType type)
{
    for (const BrowserRow& row : Browsers())
        if (row.type == type)
            return &row;
    return nullptr;
}

const BrowserRow* FindByName(const std::string& name)
{
    for (const BrowserRow& row : Browsers())
        if (name == row.name)
            return &row;
    return nullptr;
}

const BrowserRow* FindById(const std::string& id)
{
    std::string wanted = id;
    std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const BrowserRow& row : Browsers())
        if (Offered(row) && wanted == row.id)
            return &row;
    return nullptr;
}

bool Offered(const BrowserRow& row)
{
    return *row.id != '\0';
}

WebBrowserType TypeOfRegistration(const std::string& registration)
{
    for (const BrowserRow& row : Browsers())
        for (const char* part : row.registrations)
            if (registration.find(part) != std::string::npos)
                return row.type;
    return WebBrowserType::None;
}

} // namespace Veridock::Core::BrowserCatalog
