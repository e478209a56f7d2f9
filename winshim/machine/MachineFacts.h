#pragma once
// The facts of an emulated machine as machine.json holds them: what Windows reports about its
// version, the signed-in user, the token's elevation, its clock and its hardware identifiers.

#include <filesystem>
#include <string>
#include <vector>

namespace WinShim {

struct MachineFacts
{
    unsigned major = 10;
    unsigned minor = 0;
    unsigned build = 19045;
    unsigned servicePackMajor = 0;
    unsigned servicePackMinor = 0;
    std::string user = "User";
    bool elevated = true;
    // Whether the desktop shell (Explorer) runs in the signed-in user's session, with the user's
    // non-elevated token; a service session or a machine before sign-in has none.
    bool desktopShell = true;
    // Bias of the machine's clock against UTC; the local time of every log line comes from it.
    int utcOffsetMinutes = 0;
    // The ANSI code page of the system locale; a Russian Windows has 1251.
    unsigned ansiCodePage = 1251;
    std::string uuid;
    std::string processorId;
    std::string biosSerial;
    std::vector<std::string> diskSerials;
};

// A fresh machine: Windows 10 22H2, the host's login name and UTC offset, random hardware.
MachineFacts DefaultFacts();

// Reads machine.json; fields it lacks keep their defaults. False with a reason on bad input.
bool ReadFacts(const std::filesystem::path& file, MachineFacts& facts, std::string& error);
// Writes through a temporary file and a rename, so a reader never sees half a file.
bool WriteFacts(const std::filesystem::path& file, const MachineFacts& facts, std::string& error);

// The folder name of a user's profile: the name after any domain part.
std::string ProfileName(const std::string& user);

} // namespace WinShim
