#pragma once
// Security descriptors of the machine's files and folders, and the access check of the calling
// process's token against them.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace WinShim {

struct AccessEntry
{
    BYTE type = ACCESS_ALLOWED_ACE_TYPE;
    BYTE flags = 0;
    DWORD mask = 0;
    std::string sid; // "S-1-..."
};

struct Descriptor
{
    std::string owner; // empty: none
    std::string group;
    bool daclPresent = false; // without one (a null DACL) everyone has every right
    bool daclProtected = false;
    bool daclAutoInherited = false;
    std::vector<AccessEntry> dacl;
};

// SDDL as documented ("O:BAD:P(A;OICI;FA;;;SY)"); nullopt for text it cannot read.
std::optional<Descriptor> ParseSddl(const std::string& text);
// Written as Windows writes it: well-known aliases, FA/FR/FW/FX and generic letters for whole
// masks, hex otherwise.
std::string FormatSddl(const Descriptor& descriptor, SECURITY_INFORMATION parts);

// The self-relative binary form, and back; nullopt for a block that is not one.
std::vector<BYTE> ToSelfRelative(const Descriptor& descriptor);
std::optional<Descriptor> FromSelfRelative(const void* block);
std::vector<BYTE> SidBytes(const std::string& sid);
// "S-1-..." of a binary SID; empty when it is not valid.
std::string SidText(const void* sid);

// The calling process's token: its user, whether it is elevated (the machine's elevation unless the
// process runs with the user's filtered token, see ProcessElevated).
struct Token
{
    std::string user;
    bool elevated = false;
    std::string DefaultOwner() const;
    bool Holds(const std::string& sid, bool forDeny) const;
};
bool CurrentToken(Token& token);

// The descriptor of an existing object: what it was created with, else what it inherits from the
// nearest recorded folder above it (a fresh Windows's ProgramData included). An object with nothing
// recorded above it has no access list (everyone has every right), as the shim always treated it.
Descriptor EffectiveDescriptor(const std::filesystem::path& host);
// What a new object below parent gets: the given descriptor's explicit entries, and unless its
// list is protected the inheritable entries of the parent; the owner defaults to the token's.
Descriptor NewObjectDescriptor(const std::filesystem::path& parent, bool folder, const Descriptor* given,
                               const Token& token);
void RecordDescriptor(const std::filesystem::path& host, const Descriptor& descriptor);
void ForgetDescriptor(const std::filesystem::path& host);
// Keeps a renamed object's descriptor (and those recorded below it) under its new name.
void MoveDescriptors(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether the token gets every right of desired (generic rights mapped for files).
bool AccessAllowed(const Descriptor& descriptor, DWORD desired, const Token& token);

} // namespace WinShim
