#include "qdependent/MetaTypes.h"

namespace Veridock::QDependent::MetaTypes {

int RegisterUser()
{
    static const int id = qRegisterMetaType<User>("Veridock::Core::CspUser");
    return id;
}

int RegisterCoreStatus()
{
    static const int id = qRegisterMetaType<CoreStatus>("::Veridock::QDependent::MetaTypes::CoreStatus");
    return id;
}

int RegisterWebBrowserType()
{
    static const int id = qRegisterMetaType<WebBrowserType>("::Veridock::QDependent::MetaTypes::WebBrowserType");
    return id;
}

int RegisterCerts()
{
    static const int id = qRegisterMetaType<Certs>("::Veridock::QDependent::MetaTypes::Certs");
    return id;
}

void RegisterAll()
{
    RegisterUser();
    RegisterCoreStatus();
    RegisterWebBrowserType();
    RegisterCerts();
}

} // namespace Veridock::QDependent::MetaTypes
