#include "qdependent/VendorSite.h"

#include "core/Endpoints.h"

#include <QtGlobal>

namespace Veridock::QDependent {

QString VendorSiteHost()
{
    const QString fromEnvironment =
        Core::DevelopmentOverridesAllowed() ? qEnvironmentVariable("VERIDOCK_VENDOR_SITE_HOST") : QString();
    return fromEnvironment.isEmpty() ? QStringLiteral(VERIDOCK_VENDOR_SITE_HOST_DEFAULT) : fromEnvironment;
}

QString LicenceAgreementUrl()
{
    return QStringLiteral("https://") + VendorSiteHost() +
           QStringLiteral("/sites/default/files/docs/law/Licence_agreement.pdf");
}

} // namespace Veridock::QDependent
