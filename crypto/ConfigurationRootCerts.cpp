// Configuration::InstallRootCerts lives with the certificate manager it drives: core may not see
// the crypto layer, so the member is declared in core and defined in the crypto library.
#include "core/Configuration.h"
#include "core/Log.h"
#include "crypto/Manager.h"

namespace Veridock::Core {

bool Configuration::InstallRootCerts() const
{
    const char* const ctx = "Veridock::Core::Configuration::InstallRootCerts";
    LogStage(ctx, StageStart, true);
    bool installed = true;
    // Every URL is tried; one failure marks the whole step failed.
    for (const std::string& url : machineRootCertsToAdd_) {
        Crypto::Manager manager;
        if (manager.AddCertToStore(url, StoreType::MachineRoot, rootCertSha256(url)) != ErrorCode::Success)
            installed = false;
    }
    LogStage(ctx, installed ? StageSuccessful : StageUnsuccessful, true);
    return installed;
}

} // namespace Veridock::Core
