#pragma once
// The two views of HKEY_LOCAL_MACHINE\SOFTWARE that a 64-bit process on 64-bit Windows has: its own
// (SOFTWARE\...) and the 32-bit one (SOFTWARE\WOW6432Node\...), with the keys both views share.

#include <string>
#include <string_view>

namespace WinShim {

// The stored path of an HKEY_LOCAL_MACHINE key path seen through the 32-bit view; other paths
// (outside SOFTWARE, shared keys, already under WOW6432Node) come back unchanged.
std::string Wow32Path(std::string_view localMachinePath);

} // namespace WinShim
