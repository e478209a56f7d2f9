#pragma once

#include <QString>

namespace Veridock::QDependent::ResourceLoader {

// Registers one font file of the resources; a failure is logged and start-up goes on.
void LoadFont(const QString& path);

} // namespace Veridock::QDependent::ResourceLoader
