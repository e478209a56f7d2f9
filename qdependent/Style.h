#pragma once

class QPushButton;
class QWidget;

namespace Veridock::QDependent {

// The branded button looks; any other value leaves the button untouched.
enum ButtonKind
{
    PrimaryButton = 0,
    SecondaryButton = 1,
    PlainButton = 2,
};

// Gives the button the look of the kind and the pointing-hand cursor. A null button is ignored.
void ApplyButtonStyle(QPushButton* button, int kind);
// Where the font in use runs wider than the one a fixed-size button was made for, its text gets a
// smaller size (down to 9 px) until it fits with a little room; otherwise nothing changes.
void FitButtonText(QPushButton* button);
// The soft drop shadow under the wizard's cards. A null widget is ignored.
void ApplyShadow(QWidget* widget);

} // namespace Veridock::QDependent
