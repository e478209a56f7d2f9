// The signature-check page goes to the chosen browser only as a plain, encoded web address, and
// every way it cannot be opened is on record.
#include "qdependent/SignCheckPage.h"

#include "core/GlobalSettings.h"
#include "support/LogCapture.h"
#include "support/RecordingBrowser.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Veridock;
namespace Page = QDependent::SignCheckPage;

TEST(SignCheckPage, OnlyAnEncodedWebAddressReachesTheCommandLine)
{
    const struct
    {
        const char* url;
        const char* argument; // "" when refused
    } cases[] = {
        {"https://sign.veridock.example/check", "\"https://sign.veridock.example/check\""},
        {"http://127.0.0.1:8443/files/check/sign.html", "\"http://127.0.0.1:8443/files/check/sign.html\""},
        {"HTTPS://Sign.Veridock.Example/a?b=1&c=2#d", "\"https://sign.veridock.example/a?b=1&c=2#d\""},
        {"https://пример.рф/путь", "\"https://xn--e1afmkfd.xn--p1ai/%D0%BF%D1%83%D1%82%D1%8C\""},
        {"https://sign.veridock.example/a b", ""},
        {"https://sign.veridock.example/\" --renderer-cmd-prefix=calc.exe", ""},
        {"https://sign.veridock.example/\t--flag", ""},
        {"https://sign.veridock.example/\n--flag", ""},
        {"file:///C:/Windows/System32/calc.exe", ""},
        {"javascript:alert(1)", ""},
        {"--new-window https://sign.veridock.example", ""},
        {"sign.veridock.example/check", ""},
        {"https://", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Page::BrowserArgument(c.url), c.argument) << c.url;
}

TEST(SignCheckPage, OpensInTheChosenBrowserOrSaysWhyNot)
{
    Veridock::Test::LogCapture log;
    std::shared_ptr<Core::WebBrowser>& chosen = Core::GlobalSettings::Instance().defaultBrowser();
    const auto browser = std::make_shared<Veridock::Test::RecordingBrowser>();
    const struct
    {
        const char* url;
        bool hasBrowser;
        bool starts;
        Page::Result result;
        size_t attempts;
        const char* error; // the record's text, or nullptr when none is written here
    } cases[] = {
        {"https://sign.veridock.example/check", true, true, Page::Result::Opened, 1, nullptr},
        {"https://sign.veridock.example/check", true, false, Page::Result::BrowserFailed, 1, nullptr},
        {"https://sign.veridock.example/check", false, true, Page::Result::NoBrowser, 0,
         "Veridock::QDependent::SignCheckPage::Open: \"https://sign.veridock.example/check\": no browser chosen"},
        {"", true, true, Page::Result::NoAddress, 0,
         "Veridock::QDependent::SignCheckPage::Open: the configuration names no page (browserCheckSignUrl)"},
        {"file:///etc/passwd", true, true, Page::Result::BadAddress, 0,
         "Veridock::QDependent::SignCheckPage::Open: \"file:///etc/passwd\": not an http or https address, not "
         "opened"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url + std::string(c.hasBrowser ? " with a browser" : " without a browser"));
        browser->opened.clear();
        browser->starts = c.starts;
        chosen = c.hasBrowser ? browser : nullptr;
        log.NewLines();
        EXPECT_EQ(Page::Open(c.url), c.result);
        EXPECT_EQ(browser->opened.size(), c.attempts);
        if (c.attempts)
            EXPECT_EQ(browser->opened[0], "\"https://sign.veridock.example/check\"");
        const std::vector<std::string> errors = log.Records("ERROR");
        if (c.error) {
            EXPECT_NE(std::find(errors.begin(), errors.end(), c.error), errors.end());
        }
    }
    chosen = nullptr;
}
