#include "qdependent/ResourceLoader.h"

#include "core/Log.h"

#include <QFontDatabase>

namespace Veridock::QDependent::ResourceLoader {

void LoadFont(const QString& path)
{
    if (QFontDatabase::addApplicationFont(path) != -1)
        return;
    const QByteArray message = "QFontDatabase::addApplicationFont(" + path.toUtf8() + ") returned -1";
    Core::LogFailure("Veridock::QDependent::ResourceLoader::LoadFont", message.constData());
}

} // namespace Veridock::QDependent::ResourceLoader
