#pragma once

#include "qdependent/MainWindow.h"
#include "qdependent/Services.h"

namespace Veridock::App {

// The program composed once, here: which realization stands behind each interface of the layers
// below. The entry point uses it, and so does every test rig and tool that runs the real window.

// The platform's realizations of the core's and the certificate manager's interfaces, the packages
// included.
QDependent::Services PlatformServices();

// The branded window over a connector of its own on the shared worker, whose questions the
// window's dialogs answer.
QDependent::MainWindowMaker WindowMaker(const QDependent::Services& services);

} // namespace Veridock::App
