#pragma once

#include "core/RunLock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace Veridock::Core {

class DirectDownloader;
class Package;
class Sha256;
class SignatureVerifier;
class SystemInfoCollector;
class WebBrowser;

// The platform's realizations of the core's interfaces, built once by whoever composes the program
// (app/main.cpp, a test rig) and handed to what needs them; nothing below the top names a platform
// class. A factory left empty stands for a platform without that realization: its callers take
// their "no realization" path.
struct Services
{
    template <typename T> using Maker = std::function<std::unique_ptr<T>()>;

    Maker<SystemInfoCollector> systemInfo;
    Maker<WebBrowser> webBrowser;
    Maker<DirectDownloader> downloader;
    Maker<Sha256> sha256;
    Maker<SignatureVerifier> signatureVerifier;
    // A package of the configuration, realized by the platform.
    Maker<Package> package;

    // One run at a time (RunLock.h); nothing and Failed without a realization.
    std::function<std::unique_ptr<RunLock>(RunLock::State&)> runLock;
    // The elevated run's own downloads folder, made for the run under a folder only administrators
    // can write; empty after an ERROR record when none can be had.
    std::function<std::filesystem::path(const std::string& runGuid)> createStagingFolder;
    std::function<bool(const std::filesystem::path& folder)> removeStagingFolder;
    // Opens a web address with the signed-in user's handler, never with this program's elevation.
    std::function<bool(const std::string& context, const std::string& address)> openAddressAsUser;
    // Lets the process that a second start hands over to take the foreground.
    std::function<void()> allowForegroundHandOver;

    // What maker gives, or nothing for an empty one.
    template <typename T> static std::unique_ptr<T> Make(const Maker<T>& maker) { return maker ? maker() : nullptr; }
};

} // namespace Veridock::Core
