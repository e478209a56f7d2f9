#pragma once

#include "ScreenHarness.h"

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
    int steps[2];                                          // the step indicator's states (0 pending, 1 current, 2 done)
    std::vector<std::pair<const char*, const char*>> rows; // row name and the text it shows
};

const std::vector<Scenario>& ButtonTableScenarios();
// The kit-1 packages of a scenario.
void AddKitOnePackages(ScreenHarness& harness, bool allPresent);
// Every button of the bottom row by object name.
const std::set<QString>& BottomButtons();

} // namespace Veridock::Test
