#include "qdependent/TlsTrust.h"

#include "core/Endpoints.h"
#include "core/Log.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>

#include <iostream>

namespace Veridock::QDependent {

bool TrustExtraCertificateAuthority()
{
    const std::string file = Core::ExtraCaFile();
    if (file.empty())
        return true;
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(QString::fromStdString(file), QSsl::Pem);
    if (authorities.isEmpty()) {
        const std::string message = "no certificate in \"" + file + "\"";
        Core::LogFailure("Veridock::QDependent::TrustExtraCertificateAuthority", message.c_str());
        // Whoever set the variable is usually watching the terminal, not the log file.
        std::cerr << "veridock: VERIDOCK_CA_FILE: " << message << std::endl;
        return false;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

} // namespace Veridock::QDependent
