#include "qdependent/FrameStartup.h"

#include "qdependent/ResourceLoader.h"
#include "qdependent/RunStartup.h"

#include <array>

namespace Veridock::QDependent {

void RunFrameStartup(const Core::Services& services)
{
    StartRemoteLogging(services);

    static const std::array<const char*, 8> fonts{
        ":/branch/fonts/ubuntu/Ubuntu-Bold.ttf",         ":/branch/fonts/ubuntu/Ubuntu-BoldItalic.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-Italic.ttf",       ":/branch/fonts/ubuntu/Ubuntu-Light.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-LightItalic.ttf",  ":/branch/fonts/ubuntu/Ubuntu-Medium.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-MediumItalic.ttf", ":/branch/fonts/ubuntu/Ubuntu-Regular.ttf"};
    for (const char* font : fonts)
        ResourceLoader::LoadFont(QString::fromLatin1(font));
}

} // namespace Veridock::QDependent
