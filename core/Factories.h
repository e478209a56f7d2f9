#pragma once

#include <memory>

namespace Veridock::Core {

class SystemInfoCollector;
class WebBrowser;
class DirectDownloader;
class Package;
class Sha256;
class SignatureVerifier;

// Each gives a new realization of the platform, or nothing where the platform has none;
// every caller takes its "no realization" path on nothing.
std::unique_ptr<SystemInfoCollector> CreateSystemInfoCollector();
std::unique_ptr<WebBrowser> CreateWebBrowser(int type);
std::unique_ptr<DirectDownloader> CreateDirectDownloader();
std::unique_ptr<Package> CreatePackage();
std::unique_ptr<Sha256> CreateSha256();
std::unique_ptr<SignatureVerifier> CreateSignatureVerifier();

} // namespace Veridock::Core
