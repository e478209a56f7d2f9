#pragma once

#include <QString>
#include <QStringList>

namespace Veridock::Test {

// Renders each branded widget in its states, the whole window in every situation of the wizard
// page's button table, and a sheet of the bundle's pictures, as PNG files into folder. Returns the
// names of the files written; an empty list when one could not be saved. Each picture's cut-off
// texts and unnamed controls (LayoutCheck) go into faults, when given, prefixed with its name.
QStringList RenderWidgets(const QString& folder, QStringList* faults = nullptr);

} // namespace Veridock::Test
