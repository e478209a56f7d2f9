#pragma once
// Drives the real window the way a user does: finds widgets by object name, clicks, types, fills
// the CryptoPro form. The same helpers live in KitSetUpTest.cpp for now; they are to become one piece.

#include <QString>

#include <functional>

class QWidget;

namespace Veridock::Test::Wizard {

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int milliseconds);
// The visible main window, or none.
QWidget* MainWindow();
bool Shows(QWidget* root, const char* buttonName);
bool Click(QWidget* root, const QString& buttonName);
// Opens the kit's folding group when needed and picks the kit.
bool ChooseKit(QWidget* window, int kit);
// Fills and sends the CryptoPro form once it is shown; counts the forms sent.
void FillCryptoProFormWhenShown(int* filled);
// The text of a status row, empty when the row is not there.
QString RowText(QWidget* window, const QString& rowName);
// The text of the named popup when it is shown, else empty.
QString PopupText(QWidget* window, const char* popupName);
// A function posted to the window's event queue has run.
bool PostedEventRuns(QWidget* window);

} // namespace Veridock::Test::Wizard
