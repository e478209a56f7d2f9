#include "core/Configuration.h"

#include "core/Package.h"

#include <vector>

namespace Veridock::Core {

namespace {

// Kit codes: 0..2 CryptoPro CSP alone / with Rutoken drivers / with the JaCarta client,
// 3..4 Rutoken plug-in with / without drivers, 5..6 JaCarta web client with / without the
// unified client, 7..9 ViPNet CSP alone / with Rutoken drivers / with the JaCarta client.
std::vector<int> KitsOfTag(PackageTag tag)
{
    switch (tag) {
    case PackageTag::CryptoProCSP:
        return {0, 2, 1};
    case PackageTag::CryptoProCadesPlugin:
        return {0, 2, 1, 7, 9, 8};
    case PackageTag::VipnetCSP:
        return {7, 9, 8};
    case PackageTag::RutokenDrivers:
        return {1, 8, 3};
    case PackageTag::RutokenPlugin:
        return {4, 3};
    case PackageTag::JacartaClient:
        return {2, 9, 5};
    case PackageTag::JCWebClient:
        return {6, 5};
    case PackageTag::TavrelToolBox:
        return {0, 2, 1, 7, 9, 8, 6, 5, 4, 3};
    case PackageTag::None:
        break;
    }
    return {};
}

} // namespace

void Configuration::AddPackage(const std::shared_ptr<Package>& package)
{
    packages_.push_back(package);
    const PackageTag tag = PackageTagFromText(package->packageTag());
    if (tag == PackageTag::RutokenDrivers)
        rutokenDrivers_.push_back(package);
    if (tag == PackageTag::JacartaClient)
        jacartaClient_.push_back(package);
    for (const int kit : KitsOfTag(tag))
        kits_[static_cast<size_t>(kit)].push_back(package);
}

Configuration::Packages Configuration::PackagesOfKit(int kitCode) const
{
    if (kitCode < 0 || kitCode >= KitCount)
        return packages_;
    return kits_[static_cast<size_t>(kitCode)];
}

} // namespace Veridock::Core
