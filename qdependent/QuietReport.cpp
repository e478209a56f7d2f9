#include "qdependent/QuietReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>
#include <QString>

namespace Veridock::QDependent {

namespace {

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QJsonArray Texts(const std::vector<std::string>& texts)
{
    QJsonArray array;
    for (const std::string& text : texts)
        array.append(Text(text));
    return array;
}

template <typename T> QJsonValue Maybe(const std::optional<T>& value)
{
    return value ? QJsonValue(static_cast<double>(*value)) : QJsonValue(QJsonValue::Null);
}

QJsonValue Maybe(const std::optional<bool>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

std::string QuietReport::ToJson() const
{
    QJsonArray packageArray;
    for (const Package& package : packages) {
        QJsonObject object;
        object.insert(QStringLiteral("name"), Text(package.name));
        object.insert(QStringLiteral("mandatory"), package.mandatory);
        object.insert(QStringLiteral("foundBefore"), Maybe(package.foundBefore));
        object.insert(QStringLiteral("action"), Text(package.action));
        object.insert(QStringLiteral("installerResult"), Maybe(package.installerResult));
        object.insert(QStringLiteral("foundAfter"), Maybe(package.foundAfter));
        packageArray.append(object);
    }
    QJsonObject report;
    report.insert(QStringLiteral("configurationSource"), Text(configurationSource));
    report.insert(QStringLiteral("kit"),
                  QJsonObject{{QStringLiteral("id"), Text(kit)}, {QStringLiteral("text"), Text(kitText)}});
    report.insert(QStringLiteral("browser"),
                  QJsonObject{{QStringLiteral("id"), Text(browser)}, {QStringLiteral("text"), Text(browserText)}});
    report.insert(QStringLiteral("packages"), packageArray);
    report.insert(QStringLiteral("rootCertificatesAdded"), Texts(rootCertificatesAdded));
    report.insert(QStringLiteral("restartRequiredBy"), Texts(restartRequiredBy));
    report.insert(QStringLiteral("runGuid"), Text(runGuid));
    report.insert(QStringLiteral("finalCode"), finalCode);
    report.insert(QStringLiteral("reason"), Text(reason));
    return QJsonDocument(report).toJson(QJsonDocument::Indented).toStdString();
}

bool QuietReport::Write(const std::string& path, std::string& error) const
{
    return WriteFileAtomically(path, ToJson(), error);
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string& error)
{
    // The command line's path is in the system's code page.
    QSaveFile file(QString::fromLocal8Bit(path.c_str()));
    // Never the file itself written in place, even where the folder refuses a new file: a reader
    // must not meet half a report.
    file.setDirectWriteFallback(false);
    // Unbuffered: a buffered write counts the bytes as written, and a disk that fills up on the
    // flush in commit went unnoticed there, leaving a cut report in place of the whole one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        error = file.errorString().toStdString();
        return false;
    }
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        error = file.errorString().toStdString();
        if (error.empty() || error == "Unknown error")
            error = "the file could not be written whole";
        // Unless committed, the temporary file goes with the object.
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace Veridock::QDependent
