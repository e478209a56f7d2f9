#pragma once

#include "core/CoreTypes.h"
#include "core/UserQuestions.h"
#include "crypto/Cert.h"

#include <QMetaType>

namespace Veridock::QDependent::MetaTypes {

using CoreStatus = Core::Status;
using WebBrowserType = Core::WebBrowserType;
using Certs = Crypto::Certs;
using User = Core::CspUser;

// Each registers its type once and returns the stored type id.
int RegisterUser();
int RegisterCoreStatus();
int RegisterWebBrowserType();
int RegisterCerts();
// In the order start-up needs them.
void RegisterAll();

} // namespace Veridock::QDependent::MetaTypes

Q_DECLARE_METATYPE(Veridock::Core::CspUser)
Q_DECLARE_METATYPE(Veridock::QDependent::MetaTypes::CoreStatus)
Q_DECLARE_METATYPE(Veridock::QDependent::MetaTypes::WebBrowserType)
Q_DECLARE_METATYPE(Veridock::QDependent::MetaTypes::Certs)
