// The one place that names the branded window.
#include "branch/MainWindow.h"

namespace Veridock::QDependent {

std::unique_ptr<MainWindow> CreateMainWindow()
{
    return std::make_unique<Branch::MainWindow>();
}

} // namespace Veridock::QDependent
