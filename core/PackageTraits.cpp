#include "core/PackageTraits.h"

namespace Veridock::Core {

namespace {

using T = PackageTraits;

// A tag the configuration names but the product does not know: installed as a Windows Installer
// package, proven by its program folder, configured not at all.
const T kUnknown{};

} // namespace

const std::vector<PackageTraits>& PackageTraits::All()
{
    constexpr auto Msi = T::Installer::WindowsInstaller;
    constexpr auto Exe = T::Installer::Executable;
    constexpr auto Folder = T::Evidence::ProgramFolder;
    constexpr auto Provider = T::Evidence::CryptoProvider;
    constexpr auto Nothing = T::Configuration::Nothing;
    constexpr auto NoProgram = T::ProgramPlace::None;
    // clang-format off
    static const std::vector<PackageTraits> rows{
        // tag, its text in the configuration, installer, any version counts, vendor form,
        // evidence, configuration, a per-user entry counts, the program it starts
        {PackageTag::CryptoProCSP, "CryptoProCSP", Msi, true, true,
         Provider, T::Configuration::CertStoreParams, true, NoProgram, L""},
        {PackageTag::CryptoProCadesPlugin, "CryptoProCadesPlugin", Msi, true, false,
         Folder, T::Configuration::TrustedSites, true, NoProgram, L""},
        {PackageTag::VipnetCSP, "VipnetCSP", Exe, false, false,
         Folder, Nothing, true, NoProgram, L""},
        {PackageTag::RutokenDrivers, "RutokenDrivers", Msi, false, false,
         Folder, Nothing, true, T::ProgramPlace::BelowCheckPath, L"\\rtControl_Panel\\rtcontrol_panel.exe"},
        {PackageTag::RutokenPlugin, "RutokenPlugin", Msi, false, false,
         Folder, Nothing, true, NoProgram, L""},
        // The Uninstall entry's folder ends with a backslash.
        {PackageTag::JacartaClient, "JacartaClient", Msi, false, false,
         Folder, Nothing, true, T::ProgramPlace::InstallLocation, L"JaCartaUC.exe"},
        {PackageTag::JCWebClient, "JC-WebClient", Msi, false, false,
         Folder, Nothing, true, NoProgram, L""},
        {PackageTag::TavrelToolBox, "TavrelToolBox", Exe, false, false,
         Folder, Nothing, true, T::ProgramPlace::InstallLocation, L"TavrelToolbox.exe"},
    };
    // clang-format on
    return rows;
}

const PackageTraits& PackageTraits::Of(PackageTag tag)
{
    for (const PackageTraits& row : All())
        if (row.tag == tag)
            return row;
    return kUnknown;
}

const PackageTraits& PackageTraits::OfText(std::string_view text)
{
    for (const PackageTraits& row : All())
        if (text == row.text)
            return row;
    return kUnknown;
}

} // namespace Veridock::Core
