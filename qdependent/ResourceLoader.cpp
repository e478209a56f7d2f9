#include "qdependent/ResourceLoader.h"

#include "core/Log.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

namespace Veridock::QDependent::ResourceLoader {

namespace {

// An uncompressed resource is handed over where it lies in the program's image: reading it through
// QFile, as addApplicationFont(path) does, copies megabytes of fonts on every start.
int AddFont(const QString& path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), static_cast<int>(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

} // namespace

void LoadFont(const QString& path)
{
    if (AddFont(path) != -1)
        return;
    const QByteArray message = "QFontDatabase::addApplicationFont(" + path.toUtf8() + ") returned -1";
    Core::LogFailure("Veridock::QDependent::ResourceLoader::LoadFont", message.constData());
}

} // namespace Veridock::QDependent::ResourceLoader
