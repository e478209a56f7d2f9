#pragma once

#include <QString>
#include <QStringList>

namespace Veridock::Test {

// Renders each branded widget in its states, and a sheet of the bundle's pictures, as PNG files
// into folder. Returns the names of the files written; an empty list when one could not be saved.
QStringList RenderWidgets(const QString& folder);

} // namespace Veridock::Test
