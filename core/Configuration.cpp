#include "core/Configuration.h"

#include "core/KitCatalog.h"
#include "core/Log.h"
#include "core/Package.h"

namespace Veridock::Core {

void Configuration::AddPackage(const std::shared_ptr<Package>& package)
{
    packages_.push_back(package);
    const PackageTag tag = PackageTagFromText(package->packageTag());
    if (tag == PackageTag::RutokenDrivers)
        rutokenDrivers_.push_back(package);
    if (tag == PackageTag::JacartaClient)
        jacartaClient_.push_back(package);
    for (const KitRow& kit : KitCatalog::Kits())
        if (KitCatalog::KitHasTag(kit, tag))
            kits_[kit.code].push_back(package);
}

Configuration::Packages Configuration::PackagesOfKit(int kitCode) const
{
    if (!KitCatalog::Find(kitCode))
        return packages_;
    const auto kit = kits_.find(kitCode);
    return kit == kits_.end() ? Packages() : kit->second;
}

bool Configuration::InstallRootCerts(const AddRootCert& add) const
{
    const char* const ctx = "Veridock::Core::Configuration::InstallRootCerts";
    LogStage(ctx, StageStart, true);
    bool installed = true;
    // Every URL is tried; one failure marks the whole step failed.
    for (const std::string& url : machineRootCertsToAdd_) {
        if (!add(url, rootCertSha256(url)))
            installed = false;
    }
    LogStage(ctx, installed ? StageSuccessful : StageUnsuccessful, true);
    return installed;
}

} // namespace Veridock::Core
