#include "core/KitCatalog.h"

#include <algorithm>

namespace Veridock::Core::KitCatalog {

namespace {

using Tag = PackageTag;

const char* const kRutokenDrivers = "+ Драйверы Рутокен";
const char* const kJacartaClient = "+ Единый Клиент Jacarta";

} // namespace

const std::vector<ProviderRow>& Providers()
{
    static const std::vector<ProviderRow> rows{
        {Provider::CryptoPro, "Крипто ПРО CSP", "cryptoProCell"},
        {Provider::Vipnet, "Vipnet CSP", "vipnetCell"},
        {Provider::Rutoken, "Рутокен", "rutokenCell"},
        {Provider::Jacarta, "Jacarta", "jacartaCell"},
    };
    return rows;
}

const std::vector<TokenDriversRow>& Drivers()
{
    static const std::vector<TokenDriversRow> rows{
        {TokenDrivers::Rutoken, kRutokenDrivers, std::string(" ") + kRutokenDrivers,
         "При работе с защищёнными носителями Рутокен\n"
         "рекомендуется установить драйверы Рутокен",
         ":/branch/icons/smartcard-rutoken.png", true},
        {TokenDrivers::Jacarta, kJacartaClient, std::string(" ") + kJacartaClient,
         "При работе с защищёнными носителями Jacarta\n"
         "рекомендуется установить Единый Клиент Jacarta",
         ":/branch/icons/smartcard-jacarta.png", true},
        {TokenDrivers::None, "Без драйверов", ", без драйверов",
         "При работе с носителями других производителей установка\n"
         "драйверов не требуется.\n"
         "Драйверы Рутокен и Единый клиент Jacarta позволяют\n"
         "просматривать сертификаты, хранящиеся на защищенных\n"
         "носителях, удобно менять PIN-коды и очищать носители.\n"
         "Выполнять эти действия через интерфейс криптопровайдера\n"
         "не удобно.",
         "", false},
    };
    return rows;
}

// Every kit brings the organisation's toolbox; a CSP brings the browser plug-in with it.
const std::vector<KitRow>& Kits()
{
    static const std::vector<KitRow> rows{
        {0,
         "0",
         Provider::CryptoPro,
         TokenDrivers::None,
         {Tag::CryptoProCSP, Tag::CryptoProCadesPlugin, Tag::TavrelToolBox}},
        {1,
         "1",
         Provider::CryptoPro,
         TokenDrivers::Rutoken,
         {Tag::CryptoProCSP, Tag::CryptoProCadesPlugin, Tag::RutokenDrivers, Tag::TavrelToolBox}},
        {2,
         "2",
         Provider::CryptoPro,
         TokenDrivers::Jacarta,
         {Tag::CryptoProCSP, Tag::CryptoProCadesPlugin, Tag::JacartaClient, Tag::TavrelToolBox}},
        {3,
         "3",
         Provider::Rutoken,
         TokenDrivers::Rutoken,
         {Tag::RutokenDrivers, Tag::RutokenPlugin, Tag::TavrelToolBox}},
        {4, "4", Provider::Rutoken, TokenDrivers::None, {Tag::RutokenPlugin, Tag::TavrelToolBox}},
        {5, "5", Provider::Jacarta, TokenDrivers::Jacarta, {Tag::JacartaClient, Tag::JCWebClient, Tag::TavrelToolBox}},
        {6, "6", Provider::Jacarta, TokenDrivers::None, {Tag::JCWebClient, Tag::TavrelToolBox}},
        {7, "7", Provider::Vipnet, TokenDrivers::None, {Tag::VipnetCSP, Tag::CryptoProCadesPlugin, Tag::TavrelToolBox}},
        {8,
         "8",
         Provider::Vipnet,
         TokenDrivers::Rutoken,
         {Tag::VipnetCSP, Tag::CryptoProCadesPlugin, Tag::RutokenDrivers, Tag::TavrelToolBox}},
        {9,
         "9",
         Provider::Vipnet,
         TokenDrivers::Jacarta,
         {Tag::VipnetCSP, Tag::CryptoProCadesPlugin, Tag::JacartaClient, Tag::TavrelToolBox}},
    };
    return rows;
}

const KitRow* Find(int code)
{
    for (const KitRow& kit : Kits())
        if (kit.code == code)
            return &kit;
    return nullptr;
}

const KitRow* FindById(const std::string& id)
{
    for (const KitRow& kit : Kits())
        if (id == kit.id)
            return &kit;
    return nullptr;
}

const ProviderRow& ProviderOf(Provider provider)
{
    const std::vector<ProviderRow>& rows = Providers();
    return *std::find_if(rows.begin(), rows.end(),
                         [provider](const ProviderRow& row) { return row.provider == provider; });
}

const TokenDriversRow& DriversOf(TokenDrivers drivers)
{
    const std::vector<TokenDriversRow>& rows = Drivers();
    return *std::find_if(rows.begin(), rows.end(),
                         [drivers](const TokenDriversRow& row) { return row.drivers == drivers; });
}

std::vector<const KitRow*> KitsOf(Provider provider)
{
    std::vector<const KitRow*> kits;
    for (const TokenDriversRow& drivers : Drivers())
        for (const KitRow& kit : Kits())
            if (kit.provider == provider && kit.drivers == drivers.drivers)
                kits.push_back(&kit);
    return kits;
}

std::string KitText(int code)
{
    const KitRow* kit = Find(code);
    if (!kit)
        return {};
    return ProviderOf(kit->provider).title + DriversOf(kit->drivers).kitTextSuffix;
}

bool HasTokenDrivers(int code)
{
    const KitRow* kit = Find(code);
    return kit && kit->drivers != TokenDrivers::None;
}

bool KitHasTag(const KitRow& kit, PackageTag tag)
{
    return std::find(kit.tags.begin(), kit.tags.end(), tag) != kit.tags.end();
}

} // namespace Veridock::Core::KitCatalog
