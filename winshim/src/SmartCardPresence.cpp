#include "SmartCardPresence.h"

#include <winscard.h>

namespace WinShim {

uint32_t ConnectCard(const std::string& reader)
{
    SCARDCONTEXT context = 0;
    LONG status = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (status != SCARD_S_SUCCESS)
        return static_cast<uint32_t>(status);
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    status = SCardConnect(context, reader.c_str(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card,
                          &protocol);
    if (status == SCARD_S_SUCCESS)
        SCardDisconnect(card, SCARD_LEAVE_CARD);
    SCardReleaseContext(context);
    return static_cast<uint32_t>(status);
}

} // namespace WinShim
