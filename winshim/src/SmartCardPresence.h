#pragma once
// The smart-card service as the crypto provider reaches it: pcsc-lite on this platform. Kept apart
// because pcsc-lite's declarations of the Windows types differ from ours.

#include <cstdint>
#include <string>

namespace WinShim {

// Connects to the card in the reader through the PC/SC service and leaves it as it was. 0 when a
// card answered; otherwise the service's status (SCARD_E_NO_SMARTCARD, SCARD_E_UNKNOWN_READER,
// SCARD_E_NO_SERVICE, ...) as the Windows code.
uint32_t ConnectCard(const std::string& reader);

} // namespace WinShim
