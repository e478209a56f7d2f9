#pragma once

class QWidget;

namespace Veridock::QDependent {

// Ends the event loop as soon as the shown window has been exposed and painted once. Start-up
// measurements use it, for the application and for the bare window they are compared with, so
// both stop at the same point. Needs nothing but Qt Widgets.
void QuitWhenShown(QWidget* window);

} // namespace Veridock::QDependent
