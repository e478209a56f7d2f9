#pragma once

#include "core/CoreTypes.h"

#include <string>
#include <vector>

namespace Veridock::Core {

// What a kit is, written once: the wizard's tiles and the finished text, the unattended run's ids,
// texts and listing, and the configuration's package lists per kit all read these tables. A new kit
// is one row of Kits() (and a tile appears in its provider's cell); a new provider is one row of
// Providers().

// The crypto provider or token vendor a kit is built around: one cell of the kit selection.
enum class Provider
{
    CryptoPro,
    Vipnet,
    Rutoken,
    Jacarta,
};

// The token drivers a kit brings besides its provider.
enum class TokenDrivers
{
    Rutoken,
    Jacarta,
    None,
};

struct ProviderRow
{
    Provider provider;
    const char* title;      // the cell's title, and the provider the finished text names
    const char* objectName; // the cell's object name
};

struct TokenDriversRow
{
    TokenDrivers drivers;
    const char* optionTitle;   // the tile's title
    std::string kitTextSuffix; // what follows the provider's title in a kit's text
    const char* description;   // the tile's explanation
    const char* cardPicture;   // the tile's picture of a token; empty for none
    bool recommended;          // a tile without drivers carries a "not recommended" badge
};

struct KitRow
{
    int code;       // 0..9, as the configuration's kit lists and the log know it
    const char* id; // as the command line takes it
    Provider provider;
    TokenDrivers drivers;
    std::vector<PackageTag> tags; // the package types the kit sets up
};

namespace KitCatalog {

// Providers in the order the kit selection shows their cells.
const std::vector<ProviderRow>& Providers();
// Driver options in the order a cell shows its tiles.
const std::vector<TokenDriversRow>& Drivers();
// Kits in code order; a cell's tiles are its provider's kits in the order of Drivers().
const std::vector<KitRow>& Kits();

// The row of a code, or nothing outside the table.
const KitRow* Find(int code);
// The row of a command-line id, or nothing.
const KitRow* FindById(const std::string& id);
const ProviderRow& ProviderOf(Provider provider);
const TokenDriversRow& DriversOf(TokenDrivers drivers);
// The kits of one provider, in the order its cell shows them.
std::vector<const KitRow*> KitsOf(Provider provider);

// "Крипто ПРО CSP + Драйверы Рутокен": the provider and the drivers the kit brings; empty for an
// unknown code.
std::string KitText(int code);
// Whether the kit brings token drivers of its own (the summary shows them).
bool HasTokenDrivers(int code);
// Whether a package of the tag belongs to the kit.
bool KitHasTag(const KitRow& kit, PackageTag tag);

} // namespace KitCatalog

} // namespace Veridock::Core
