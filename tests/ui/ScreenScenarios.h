#pragma once

#include "ScreenHarness.h"

#include "qdependent/MetaTypes.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <set>
#include <vector>

namespace Veridock::Test {

// Clicks on the wizard page under root (the page itself or the whole window) by object name.
struct PageDriver
{
    QWidget* root;
    ScreenHarness& harness;

    QPushButton* Button(const char* name) const { return root->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // False when the button is missing or not shown, so a scenario cannot click past a wrong state.
    bool Click(const char* name) const
    {
        QPushButton* button = Button(name);
        if (!button || !button->isVisible())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    bool Shows(const char* name) const
    {
        QPushButton* button = Button(name);
        return button && button->isVisible();
    }
};

// One situation of the page's button table: how real clicks reach it over scripted packages of
// kit 1 (two present, the token drivers missing unless allPresent), and what the row of buttons
// shows there.
struct Scenario
{
    const char* name; // also the picture's file name
    bool serveConfiguration;
    bool allPresent;
    std::function<bool(const PageDriver&)> reach;
    std::set<QString> visible;
    const char* info;                                      // the info popup's text, or nullptr when it is not shown
    const char* warning;                                   // the same for the warning popup
    int steps[3];                                          // the step indicator's states (0 pending, 1 current, 2 done)
    std::vector<std::pair<const char*, const char*>> rows; // row name and the text it shows
};

const std::vector<Scenario>& ButtonTableScenarios();
// The kit-1 packages of a scenario.
void AddKitOnePackages(ScreenHarness& harness, bool allPresent);
// Every button of the bottom row by object name.
const std::set<QString>& BottomButtons();

// A certificate record with the fields a search would have filled, for the signature-check step.
class SampleCert final : public Crypto::Cert
{
public:
    SampleCert(const char* name, const char* issuer, const char* validTo, const char* keyContainer)
    {
        name_ = name;
        issuer_ = issuer;
        dateValidTo_ = validTo;
        keyContainer_ = keyContainer;
        hasPrivateKey_ = true;
    }
    void AttachContext(Crypto::CertContextHandle) override {}
    void LoadEncoded(const std::vector<unsigned char>&) override {}
    void ReleaseContext() override {}
};
// Two certificates: one on a card in a reader, one in a container of the machine.
QDependent::MetaTypes::Certs SampleCerts();

} // namespace Veridock::Test
