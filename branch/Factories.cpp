// The one place that names the branded window.
#include "qdependent/CryptoProDownloader.h"
#include "qdependent/MainWindow.h"

namespace Veridock::QDependent {

std::unique_ptr<MainWindow> CreateMainWindow()
{
    return nullptr;
}

std::unique_ptr<CryptoProDownloader> CreateCryptoProDownloader()
{
    return nullptr;
}

} // namespace Veridock::QDependent
