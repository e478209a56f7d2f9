#pragma once

#include <QStringList>

class QWidget;

namespace Veridock::Test {

// What a user would see cut off in the shown widgets under root: a label narrower than its text or
// shorter than its wrapped lines, a button narrower than its text (and icon). One line per fault.
QStringList ClippedTexts(QWidget* root);
// Shown controls that take the keyboard but give a screen reader no name.
QStringList UnnamedControls(QWidget* root);
// Places where the tab order jumps back against the reading order (up, or left within a row).
QStringList TabOrderJumps(QWidget* root);

} // namespace Veridock::Test
