#pragma once

#include "core/CoreTypes.h"

#include <string_view>
#include <vector>

namespace Veridock::Core {

// What each type of package does, written once: how it is installed, detected, configured and
// fetched. The platform's detection, installation, configuration and download, the configuration's
// kit lists and the unattended run read it; a new package type is one row here (and its tag in
// PackageTag), plus new code only where it needs a kind of step no row has yet.
struct PackageTraits
{
    enum class Installer
    {
        WindowsInstaller, // an .msi, installed silently with the configuration's properties
        Executable,       // the vendor's own program with its flags
    };
    // What proves the package is there when its Uninstall entry gives no version to compare.
    enum class Evidence
    {
        ProgramFolder,  // the configuration's existingCheckPath
        CryptoProvider, // the CSP registered with CryptoAPI
    };
    enum class Configuration
    {
        Nothing,
        CertStoreParams, // the CSP's machine-wide "CertStoreParamsSupported"
        TrustedSites,    // the plug-in's per-user trusted-site list
    };
    // Where the program that a found package may start lies; its name follows.
    enum class ProgramPlace
    {
        None,
        BelowCheckPath,  // inside the folder that existingCheckPath finds
        InstallLocation, // in the folder of the per-machine Uninstall entry
    };

    PackageTag tag = PackageTag::None;
    const char* text = ""; // the tag as the configuration names it
    Installer installer = Installer::WindowsInstaller;
    // Windows Installer found another version of the product: it counts as present whatever its
    // version, instead of only when it meets the minimum.
    bool anyVersionCounts = false;
    // The distribution comes from the vendor's service through its user form, not from a URL.
    bool needsVendorForm = false;
    Evidence evidence = Evidence::ProgramFolder;
    Configuration configuration = Configuration::Nothing;
    // A per-user Uninstall entry (HKCU) counts as the package being present.
    bool foundPerUser = true;
    ProgramPlace programPlace = ProgramPlace::None;
    const wchar_t* program = L"";

    // The row of a tag; the row of PackageTag::None (which does nothing) for a tag outside the table.
    static const PackageTraits& Of(PackageTag tag);
    // The row whose text is exactly text (case matters), or the row of PackageTag::None.
    static const PackageTraits& OfText(std::string_view text);
    static const std::vector<PackageTraits>& All();
};

} // namespace Veridock::Core
