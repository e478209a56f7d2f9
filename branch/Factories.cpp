// The one place that names the branded window.
#include "qdependent/MainWindow.h"

namespace Veridock::QDependent {

std::unique_ptr<MainWindow> CreateMainWindow()
{
    return nullptr;
}

} // namespace Veridock::QDependent
