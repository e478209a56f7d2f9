#include "qdependent/TlsTrust.h"

#include "core/Endpoints.h"
#include "core/Log.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

namespace Veridock::QDependent {

bool TrustExtraCertificateAuthority()
{
    const std::string file = Core::ExtraCaFile();
    if (file.empty())
        return true;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(QString::fromStdString(file), QSsl::Pem);
    if (authorities.isEmpty()) {
        Core::LogFailure("Veridock::QDependent::TrustExtraCertificateAuthority",
                         ("no certificate in \"" + file + "\"").c_str());
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

} // namespace Veridock::QDependent
