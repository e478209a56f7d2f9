#pragma once

#include "core/WebBrowserEntry.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Veridock::Core {

class Package;

// What the configuration server delivers, with the packages sorted into the list of each kit.
class Configuration
{
public:
    using Packages = std::vector<std::shared_ptr<Package>>;

    // Appends the package to all packages and to every list its tag belongs to.
    void AddPackage(const std::shared_ptr<Package>& package);
    // The packages of a kit of the catalog; a code outside it gives all packages.
    Packages PackagesOfKit(int kitCode) const;

    const std::string& browserCheckUrl() const { return browserCheckUrl_; }
    void setBrowserCheckUrl(std::string value) { browserCheckUrl_ = std::move(value); }
    const std::string& browserCheckSignUrl() const { return browserCheckSignUrl_; }
    void setBrowserCheckSignUrl(std::string value) { browserCheckSignUrl_ = std::move(value); }
    const std::string& manuallyConfigurationUrl() const { return manuallyConfigurationUrl_; }
    void setManuallyConfigurationUrl(std::string value) { manuallyConfigurationUrl_ = std::move(value); }
    const Packages& packages() const { return packages_; }
    // The tag lists reached by no kit code.
    const Packages& rutokenDriversPackages() const { return rutokenDrivers_; }
    const Packages& jacartaClientPackages() const { return jacartaClient_; }
    const std::vector<WebBrowserEntry>& webBrowsers() const { return webBrowsers_; }
    void setWebBrowsers(std::vector<WebBrowserEntry> value) { webBrowsers_ = std::move(value); }
    const std::vector<std::string>& machineRootCertsToAdd() const { return machineRootCertsToAdd_; }
    void setMachineRootCertsToAdd(std::vector<std::string> value) { machineRootCertsToAdd_ = std::move(value); }
    // The SHA-256 (hex) that the configuration pins for a root certificate's URL; empty for none.
    std::string rootCertSha256(const std::string& url) const
    {
        const auto found = rootCertPins_.find(url);
        return found == rootCertPins_.end() ? std::string() : found->second;
    }
    void setRootCertPins(std::map<std::string, std::string> value) { rootCertPins_ = std::move(value); }
    const std::string& certsIssuerFilter() const { return certsIssuerFilter_; }

    // Adds one root certificate, downloaded from url and checked against its pin (empty: none), to
    // the local machine's root store: the certificate manager's step, handed in by the caller.
    using AddRootCert = std::function<bool(const std::string& url, const std::string& sha256)>;
    // Adds every certificate of machineRootCertsToAdd through add; true when all of them (or none,
    // for an empty list) went in.
    bool InstallRootCerts(const AddRootCert& add) const;
    void setCertsIssuerFilter(std::string value) { certsIssuerFilter_ = std::move(value); }

private:
    std::string browserCheckUrl_;
    std::string browserCheckSignUrl_;
    std::string manuallyConfigurationUrl_;
    Packages packages_;
    std::map<int, Packages> kits_;
    Packages rutokenDrivers_;
    Packages jacartaClient_;
    std::vector<WebBrowserEntry> webBrowsers_;
    std::vector<std::string> machineRootCertsToAdd_;
    std::map<std::string, std::string> rootCertPins_;
    std::string certsIssuerFilter_;
};

} // namespace Veridock::Core
