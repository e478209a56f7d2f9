#include "qdependent/QuietUserFile.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <fstream>
#include <iterator>

namespace Veridock::QDependent {

namespace {

QuietUserFile Invalid(std::string why)
{
    QuietUserFile file;
    file.error = std::move(why);
    return file;
}

} // namespace

QuietUserFile QuietUserFile::FromBytes(const std::string& bytes)
{
    if (static_cast<long long>(bytes.size()) > MaxSize)
        return Invalid("the user file is larger than " + std::to_string(MaxSize) + " bytes");
    // Notepad saves UTF-8 with a byte order mark; the JSON reader does not take one.
    std::string text = bytes;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(text.data(), static_cast<int>(text.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Invalid("the user file is not JSON: " + parseError.errorString().toStdString() + " at offset " +
                       std::to_string(parseError.offset));
    if (!document.isObject())
        return Invalid("the user file does not hold a JSON object");
    const QJsonObject object = document.object();

    const QJsonValue consent = object.value(QStringLiteral("consent"));
    if (!consent.isBool())
        return Invalid("the user file's \"consent\" must be true or false");
    QuietUserFile file;
    if (!consent.toBool()) {
        file.status = Status::Declined;
        return file;
    }

    const auto field = [&object](const char* name, std::string& into) -> std::string {
        const QJsonValue value = object.value(QLatin1String(name));
        if (!value.isString() || value.toString().trimmed().isEmpty())
            return std::string("the user file's \"") + name + "\" must be a text that is not blank";
        // Kept as written, spaces included, as the form sends what its fields show.
        into = value.toString().toStdString();
        return {};
    };
    for (const auto& [name, into] : {std::pair<const char*, std::string*>{"fullName", &file.user.fullName},
                                     {"company", &file.user.company},
                                     {"email", &file.user.email}}) {
        std::string why = field(name, *into);
        if (!why.empty())
            return Invalid(std::move(why));
    }
    file.status = Status::Consented;
    return file;
}

QuietUserFile QuietUserFile::Read(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return Invalid("the user file \"" + path + "\" cannot be read");
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(MaxSize) + 1);
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (stream.bad())
        return Invalid("the user file \"" + path + "\" cannot be read");
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    return FromBytes(bytes);
}

} // namespace Veridock::QDependent
