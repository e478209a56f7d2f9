// Hands for the real wizard window: find its widgets by object name, wait for what it shows, click
// and type the way a user does. Shared by the end-to-end tests and the demo's pilot, which drive
// the same window.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace Veridock::WizardDriver {

// Runs the event loop until the condition holds; false once the time is up.
bool WaitFor(const std::function<bool()>& condition, int milliseconds);

// The visible top-level widget of that object name (the main window, the CryptoPro form), or null.
QWidget* TopLevel(const QString& name);

template <typename T> T* Find(QWidget* root, const QString& name)
{
    return root ? root->findChild<T*>(name) : nullptr;
}

// The widget is on screen.
bool Visible(QWidget* root, const QString& name);
// The button is on screen.
bool Shows(QWidget* root, const QString& name);
// The button is on screen and takes a click.
bool Offers(QWidget* root, const QString& name);
// Clicks the button if it offers itself; false otherwise.
bool Click(QWidget* root, const QString& name);

// Opens the kit's folding group when it is closed, then picks the kit.
bool ChooseKit(QWidget* window, int kit);

// Key by key as a keyboard types, with a pause after each key when one is asked.
void Type(QLineEdit* edit, const QString& text, int pauseMilliseconds = 0);

struct Person
{
    QString fullName;
    QString company;
    QString email;
};

// Fills the CryptoPro user form, accepts the licence and continues. `beforeContinue` runs once
// the form is filled (the demo takes its picture there). False when the form offers no way on.
bool FillCryptoProForm(QWidget* form, const Person& person, int keyPauseMilliseconds = 0,
                       const std::function<void()>& beforeContinue = {});

// Fills and sends the CryptoPro form, as a user would, once the worker's request shows it; counts
// the forms sent. The form comes at a moment of the worker's choosing, so this keeps looking while
// the application lives: filled must live as long.
void FillCryptoProFormWhenShown(int* filled);

// The text of a status row, empty when the row is not there.
QString RowText(QWidget* window, const QString& rowName);
// The text of the named popup while it is shown, else empty.
QString PopupText(QWidget* window, const QString& popupName);
// A function posted to the window's event queue has run: the UI thread is not stuck.
bool PostedEventRuns(QWidget* window);

} // namespace Veridock::WizardDriver
