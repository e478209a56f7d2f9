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
// The soft drop shadow under the wizard's cards. A null widget is ignored.
void ApplyShadow(QWidget* widget);

} // namespace Veridock::QDependent
