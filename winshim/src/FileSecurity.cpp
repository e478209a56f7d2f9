/*
 * Models Windows file security on a Unix host by turning SDDL text for owner, group and access
 * list into a Descriptor and back, and by packing Descriptors into and out of the self-relative
 * binary layout. Descriptors set on creation are appended as SDDL lines to a store in the machine
 * folder, keyed by folded Windows path. A path's effective descriptor is its recorded one, else a
 * built-in one for the program-data folder, else one inherited down from its ancestors.
 * AccessAllowed checks a requested mask against such a list for a Token built from the machine's
 * facts.
 */
#include "FileSecurity.h"
#include "Internal.h"

#include "machine/HostPath.h"
#include "machine/MachineFolder.h"
#include "machine/NameFold.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace WinShim {

namespace fs = std::filesystem;

namespace {

// Two-letter SDDL account aliases and their SID strings, matched case-sensitively; here WD is an
// account, while in a rights field the same letters mean WRITE_DAC.
const std::pair<const char*, const char*> kAliases[] = {
    {"SY", "S-1-5-18"}, {"BA", "S-1-5-32-544"}, {"BU", "S-1-5-32-545"}, {"AU", "S-1-5-11"},
    {"WD", "S-1-1-0"},  {"CO", "S-1-3-0"},      {"IU", "S-1-5-4"},      {"OW", "S-1-3-4"},
};

// Names that stand for a whole mask; RightsToSddl emits only these, so any other mask is written
// as hex.
const std::pair<const char*, DWORD> kWholeMasks[] = {
    {"FA", FILE_ALL_ACCESS}, {"FR", FILE_GENERIC_READ}, {"FW", FILE_GENERIC_WRITE}, {"FX", FILE_GENERIC_EXECUTE},
    {"GA", GENERIC_ALL},     {"GR", GENERIC_READ},      {"GW", GENERIC_WRITE},      {"GX", GENERIC_EXECUTE},
};

// The one-bit rights SDDL spells with two letters (the directory-service names Windows also uses
// for files: CC is bit 0, DC bit 1 ...), then the standard rights.
const std::pair<const char*, DWORD> kBitRights[] = {
    {"CC", 0x1},          {"DC", 0x2},       {"LC", 0x4},         {"SW", 0x8},   {"RP", 0x10},
    {"WP", 0x20},         {"DT", 0x40},      {"LO", 0x80},        {"CR", 0x100}, {"SD", DELETE},
    {"RC", READ_CONTROL}, {"WD", WRITE_DAC}, {"WO", WRITE_OWNER},
};

// ACE flags by SDDL letters; FormatSddl writes set flags in this table's order, e.g. OI, CI, IO,
// ID gives "OICIIOID".
const std::pair<const char*, BYTE> kAceFlags[] = {
    {"OI", OBJECT_INHERIT_ACE}, {"CI", CONTAINER_INHERIT_ACE}, {"NP", NO_PROPAGATE_INHERIT_ACE},
    {"IO", INHERIT_ONLY_ACE},   {"ID", INHERITED_ACE},
};

// Turns an SDDL account field into a SID string, e.g. "BA" into "S-1-5-32-544". Returns empty when
// the field is neither an alias nor a SID that SidBytes can encode, and callers treat that as a
// parse failure.
std::string SidFromSddl(const std::string& text)
{
    for (const auto& [alias, sid] : kAliases) {
        if (text == alias)
            return sid;
    }
    if (text.rfind("S-1-", 0) == 0 && !SidBytes(text).empty())
        return text;
    return {};
}

// Inverse of SidFromSddl for output: a SID in the alias table shortens to its two letters, any
// other SID is written in full.
std::string SidToSddl(const std::string& sid)
{
    for (const auto& [alias, value] : kAliases) {
        if (sid == value)
            return alias;
    }
    return sid;
}

// Reads a rights field either as hex after "0x" or as two-letter names OR-ed together, e.g. "FRSD"
// gives FILE_GENERIC_READ | DELETE. An empty field, an odd letter count or an unknown name gives
// nullopt.
std::optional<DWORD> RightsFromSddl(const std::string& text)
{
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
        // Rejects "0x" with no digits and any trailing non-hex text, since end then points at an
        // unconsumed character.
        if (text.size() == 2 || *end)
            return std::nullopt;
        return static_cast<DWORD>(value);
    }
    if (text.empty() || text.size() % 2)
        return std::nullopt;
    DWORD mask = 0;
    // Each pair is looked up in both tables, so whole-mask and single-bit names may be mixed in
    // one field.
    for (size_t i = 0; i < text.size(); i += 2) {
        const std::string letters = text.substr(i, 2);
        bool known = false;
        for (const auto& [name, value] : kWholeMasks)
            if (letters == name)
                mask |= value, known = true;
        for (const auto& [name, value] : kBitRights)
            if (letters == name)
                mask |= value, known = true;
        if (!known)
            return std::nullopt;
    }
    return mask;
}

// Only an exact whole-mask match gets a name: FILE_ALL_ACCESS becomes "FA", while DELETE alone
// becomes "0x10000", which RightsFromSddl reads back through its hex branch.
std::string RightsToSddl(DWORD mask)
{
    for (const auto& [name, value] : kWholeMasks) {
        if (mask == value)
            return name;
    }
    // "0x" plus at most eight hex digits and the terminator fit in 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", mask);
    return text;
}

// Parses one ACE body without its parentheses, shaped type;flags;rights;;;account, e.g.
// "A;OICI;FA;;;SY". Only allow (A) and deny (D) are accepted, and the two object-type fields must
// be empty. Any unknown flag, right or account fails the whole entry.
std::optional<AccessEntry> EntryFromSddl(const std::string& text)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // Splits at each semicolon, then the tail is pushed after the loop, so "A;;FA;;;SY" gives six
    // fields and a missing or extra semicolon fails the count check.
    for (size_t semicolon; (semicolon = text.find(';', start)) != std::string::npos; start = semicolon + 1)
        fields.push_back(text.substr(start, semicolon - start));
    fields.push_back(text.substr(start));
    if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty())
        return std::nullopt;
    AccessEntry entry;
    if (fields[0] == "A")
        entry.type = ACCESS_ALLOWED_ACE_TYPE;
    else if (fields[0] == "D")
        entry.type = ACCESS_DENIED_ACE_TYPE;
    else
        return std::nullopt;
    // Flags come in letter pairs and may be absent; a repeated flag is just OR-ed in again.
    if (fields[1].size() % 2)
        return std::nullopt;
    for (size_t i = 0; i < fields[1].size(); i += 2) {
        bool known = false;
        for (const auto& [name, flag] : kAceFlags)
            if (fields[1].compare(i, 2, name) == 0)
                entry.flags |= flag, known = true;
        if (!known)
            return std::nullopt;
    }
    const std::optional<DWORD> mask = RightsFromSddl(fields[2]);
    entry.sid = SidFromSddl(fields[5]);
    if (!mask || entry.sid.empty())
        return std::nullopt;
    entry.mask = *mask;
    return entry;
}

// Reads the part after "X:" up to the next part's tag.
size_t PartEnd(const std::string& text, size_t from)
{
    // Scans from just past a tag's colon for the next O, G, D or S followed by a colon outside
    // parentheses, so ACE bodies cannot end a part. E.g. in "O:COG:BA" from index 2, neither 'C'
    // nor 'O' is followed by a colon, so it stops at 4 on 'G'. With no further tag it returns the
    // text length.
    size_t depth = 0;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')')
            --depth;
        else if (!depth && i + 1 < text.size() && text[i + 1] == ':' && std::strchr("OGDS", text[i]))
            return i;
    }
    return text.size();
}

// Fills the access list from the text after "D:": the letters P, AI and AR before the first
// parenthesis, then back-to-back "(...)" entries. AR is accepted and dropped. Returns false on
// anything else, keeping entries already added.
bool ParseDacl(const std::string& text, Descriptor& descriptor)
{
    // Set first so that "D:" with no entries gives a present but empty list, which AccessAllowed
    // treats differently from no list at all.
    descriptor.daclPresent = true;
    size_t i = 0;
    while (i < text.size() && text[i] != '(') {
        if (text.compare(i, 2, "AI") == 0)
            descriptor.daclAutoInherited = true, i += 2;
        else if (text.compare(i, 2, "AR") == 0)
            i += 2;
        else if (text[i] == 'P')
            descriptor.daclProtected = true, ++i;
        else if (text.compare(i, 7, "NO_ACCESS_CONTROL") == 0)
            return (descriptor.daclPresent = false, i + 17 == text.size());
        else
            return false;
    }
    while (i < text.size()) {
        const size_t close = text.find(')', i);
        // Each entry must start exactly at i and be closed; any text between or after entries
        // fails.
        if (text[i] != '(' || close == std::string::npos)
            return false;
        const std::optional<AccessEntry> entry = EntryFromSddl(text.substr(i + 1, close - i - 1));
        if (!entry)
            return false;
        descriptor.dacl.push_back(*entry);
        i = close + 1;
    }
    return true;
}

// Writes value as little-endian bytes into space the caller has already sized.
void PutWord(std::vector<BYTE>& out, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[at + i] = static_cast<BYTE>(value >> (8 * i));
}

// Reads a little-endian value of the given width; counterpart of PutWord.
uint32_t GetWord(const BYTE* in, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= static_cast<uint32_t>(in[i]) << (8 * i);
    return value;
}

} // namespace

// Returns the binary form of a SID string, or empty when malformed. E.g. "S-1-5-32-544" gives 16
// bytes: 1, count 2, six authority bytes ending in 5, then 32 and 544 as four little-endian bytes
// each.
std::vector<BYTE> SidBytes(const std::string& sid)
{
    // S-1-<authority>-<sub>...: revision 1, up to 15 sub-authorities, the authority big-endian.
    if (sid.rfind("S-1-", 0) != 0)
        return {};
    std::vector<uint64_t> numbers;
    size_t start = 4;
    // The <= makes a trailing dash produce an empty last part, so "S-1-5-" and "S-1-" both fail.
    while (start <= sid.size()) {
        size_t dash = sid.find('-', start);
        if (dash == std::string::npos)
            dash = sid.size();
        const std::string part = sid.substr(start, dash - start);
        // At most 15 digits keeps std::stoull within 64 bits, so it cannot throw on overflow; the
        // range checks follow.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 15)
            return {};
        numbers.push_back(std::stoull(part));
        start = dash + 1;
    }
    // The first number is the authority and must fit in six bytes; at most 15 sub-authorities may
    // follow.
    if (numbers.empty() || numbers.size() > 16 || numbers[0] >= (1ull << 48))
        return {};
    std::vector<BYTE> bytes(8 + 4 * (numbers.size() - 1));
    bytes[0] = 1;
    bytes[1] = static_cast<BYTE>(numbers.size() - 1);
    for (int i = 0; i < 6; ++i)
        bytes[2 + i] = static_cast<BYTE>(numbers[0] >> (8 * (5 - i)));
    for (size_t i = 1; i < numbers.size(); ++i) {
        // A sub-authority wider than 32 bits rejects the SID instead of wrapping.
        if (numbers[i] > 0xFFFFFFFFull)
            return {};
        PutWord(bytes, 8 + 4 * (i - 1), static_cast<uint32_t>(numbers[i]), 4);
    }
    return bytes;
}

// Decodes a binary SID to "S-1-..." text, reading the sub-authority count from byte 1; a null
// pointer, another revision or more than 15 sub-authorities gives empty. No length is passed, so
// the caller must supply a complete SID.
std::string SidText(const void* sid)
{
    const auto* bytes = static_cast<const BYTE*>(sid);
    if (!bytes || bytes[0] != 1 || bytes[1] > 15)
        return {};
    uint64_t authority = 0;
    for (int i = 0; i < 6; ++i)
        authority = (authority << 8) | bytes[2 + i];
    std::string text = "S-1-" + std::to_string(authority);
    for (int i = 0; i < bytes[1]; ++i)
        text += "-" + std::to_string(GetWord(bytes + 8 + 4 * i, 4));
    return text;
}

// Parses "O:", "G:" and "D:" parts in any order into a Descriptor. An unresolvable owner or group,
// a bad access list, an audit part, or text not starting with a tag and colon fails the whole
// parse, while other tag letters are skipped. Empty text gives a default Descriptor.
std::optional<Descriptor> ParseSddl(const std::string& text)
{
    Descriptor descriptor;
    size_t i = 0;
    while (i < text.size()) {
        if (i + 1 >= text.size() || text[i + 1] != ':')
            return std::nullopt;
        const char tag = text[i];
        const size_t end = PartEnd(text, i + 2);
        const std::string part = text.substr(i + 2, end - i - 2);
        // The assignment inside the test stores and checks the SID in one step; a repeated O or G
        // part replaces the earlier value.
        if (tag == 'O' && (descriptor.owner = SidFromSddl(part)).empty())
            return std::nullopt;
        if (tag == 'G' && (descriptor.group = SidFromSddl(part)).empty())
            return std::nullopt;
        if (tag == 'D' && !ParseDacl(part, descriptor))
            return std::nullopt;
        if (tag == 'S') // audit lists are not modelled
            return std::nullopt;
        i = end;
    }
    return descriptor;
}

// Writes the selected parts in the order owner, group, access list, leaving out an empty owner or
// group even when selected. E.g. owner SYSTEM with one full-control entry for it gives
// "O:SYD:(A;OICI;FA;;;SY)". The store keeps this text and reads it back through ParseSddl.
std::string FormatSddl(const Descriptor& descriptor, SECURITY_INFORMATION parts)
{
    std::string text;
    if ((parts & OWNER_SECURITY_INFORMATION) && !descriptor.owner.empty())
        text += "O:" + SidToSddl(descriptor.owner);
    if ((parts & GROUP_SECURITY_INFORMATION) && !descriptor.group.empty())
        text += "G:" + SidToSddl(descriptor.group);
    if (parts & DACL_SECURITY_INFORMATION) {
        text += "D:";
        // Returns at once because no flags or entries may follow this token.
        if (!descriptor.daclPresent)
            return text + "NO_ACCESS_CONTROL";
        if (descriptor.daclProtected)
            text += "P";
        if (descriptor.daclAutoInherited)
            text += "AI";
        for (const AccessEntry& entry : descriptor.dacl) {
            // Any type other than deny is written as allow; EntryFromSddl and FromSelfRelative
            // produce only these two.
            text += std::string("(") + (entry.type == ACCESS_DENIED_ACE_TYPE ? "D" : "A") + ";";
            for (const auto& [name, flag] : kAceFlags)
                if (entry.flags & flag)
                    text += name;
            // The two empty fields are the object-type fields, which EntryFromSddl requires to be
            // empty.
            text += ";" + RightsToSddl(entry.mask) + ";;;" + SidToSddl(entry.sid) + ")";
        }
    }
    return text;
}

// Builds a self-relative block: a 20-byte header with the control word at 2 and the owner, group,
// audit and list offsets at 4, 8, 12 and 16, then the owner SID, group SID and list. Offsets count
// from the block start and stay zero for absent parts. E.g. owner "S-1-5-18" with one allow entry
// for it: owner at 20 (12 bytes), list at 32 with an 8-byte header and a 20-byte entry, 60 bytes
// in all.
std::vector<BYTE> ToSelfRelative(const Descriptor& descriptor)
{
    std::vector<BYTE> out(20);
    out[0] = 1;
    WORD control = SE_SELF_RELATIVE;
    auto appendSid = [&](const std::string& sid, size_t offsetField) {
        if (sid.empty())
            return;
        const std::vector<BYTE> bytes = SidBytes(sid);
        // The offset is recorded before the insert, so it points where the SID starts.
        PutWord(out, offsetField, static_cast<uint32_t>(out.size()), 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    appendSid(descriptor.owner, 4);
    appendSid(descriptor.group, 8);
    if (descriptor.daclPresent) {
        control |= SE_DACL_PRESENT;
        if (descriptor.daclProtected)
            control |= SE_DACL_PROTECTED;
        if (descriptor.daclAutoInherited)
            control |= SE_DACL_AUTO_INHERITED;
        const size_t acl = out.size();
        PutWord(out, 16, static_cast<uint32_t>(acl), 4);
        // 8-byte list header: revision at 0, total size at 2, entry count at 4; size and count are
        // filled in after the entries.
        out.resize(acl + 8);
        out[acl] = ACL_REVISION;
        for (const AccessEntry& entry : descriptor.dacl) {
            const std::vector<BYTE> sid = SidBytes(entry.sid);
            const size_t at = out.size();
            // Each entry is type, flags, 2-byte size, 4-byte mask, then the SID, so its size is 8
            // plus the SID length.
            out.resize(at + 8 + sid.size());
            out[at] = entry.type;
            out[at + 1] = entry.flags;
            PutWord(out, at + 2, static_cast<uint32_t>(8 + sid.size()), 2);
            PutWord(out, at + 4, entry.mask, 4);
            std::memcpy(out.data() + at + 8, sid.data(), sid.size());
        }
        PutWord(out, acl + 2, static_cast<uint32_t>(out.size() - acl), 2);
        PutWord(out, acl + 4, static_cast<uint32_t>(descriptor.dacl.size()), 2);
    }
    // Written last because the present, protected and auto-inherited bits are known only now.
    PutWord(out, 2, control, 2);
    return out;
}

// Reads a self-relative block back into a Descriptor. A zero owner or group offset leaves that
// field empty, and the list counts as present only with both the present bit and a nonzero offset.
// Each entry is reached by adding the previous entry's size field; a type other than allow or
// deny, or an undecodable SID, fails the whole read. No length is passed, so the block must be
// complete.
std::optional<Descriptor> FromSelfRelative(const void* block)
{
    const auto* in = static_cast<const BYTE*>(block);
    if (!in || in[0] != 1)
        return std::nullopt;
    const WORD control = static_cast<WORD>(GetWord(in + 2, 2));
    // Only the self-relative form is read, since its fields are offsets rather than pointers.
    if (!(control & SE_SELF_RELATIVE))
        return std::nullopt;
    Descriptor descriptor;
    if (const uint32_t owner = GetWord(in + 4, 4))
        descriptor.owner = SidText(in + owner);
    if (const uint32_t group = GetWord(in + 8, 4))
        descriptor.group = SidText(in + group);
    const uint32_t dacl = GetWord(in + 16, 4);
    descriptor.daclPresent = (control & SE_DACL_PRESENT) && dacl;
    descriptor.daclProtected = control & SE_DACL_PROTECTED;
    descriptor.daclAutoInherited = control & SE_DACL_AUTO_INHERITED;
    if (descriptor.daclPresent) {
        const BYTE* acl = in + dacl;
        const BYTE* ace = acl + 8;
        for (uint32_t i = 0, count = GetWord(acl + 4, 2); i < count; ++i) {
            AccessEntry entry;
            entry.type = ace[0];
            entry.flags = ace[1];
            entry.mask = GetWord(ace + 4, 4);
            entry.sid = SidText(ace + 8);
            if (entry.sid.empty() || (entry.type != ACCESS_ALLOWED_ACE_TYPE && entry.type != ACCESS_DENIED_ACE_TYPE))
                return std::nullopt;
            descriptor.dacl.push_back(entry);
            ace += GetWord(ace + 2, 2);
        }
    }
    return descriptor;
}

std::string Token::DefaultOwner() const
{
    // An elevated administrator's objects belong to the Administrators group, a user's to the user.
    return elevated ? "S-1-5-32-544" : user;
}

// The token's own user SID and the groups that the alias table names WD, AU, BU and IU always
// match; forDeny matters only for Administrators.
bool Token::Holds(const std::string& sid, bool forDeny) const
{
    if (sid == user || sid == "S-1-1-0" || sid == "S-1-5-11" || sid == "S-1-5-32-545" || sid == "S-1-5-4")
        return true;
    // A limited token keeps the Administrators group for deny entries only.
    return sid == "S-1-5-32-544" && (elevated || forDeny);
}

// Fills a token for the running process; returns false and leaves it untouched when the machine
// facts cannot be read. The user SID is hashed byte by byte (xor, then multiply) from the machine
// UUID and user name, and the hash, hash/7 and hash/13, each modulo 10^9, give the three machine
// parts. So the same user on the same machine always gets the same SID.
bool CurrentToken(Token& token)
{
    MachineFacts facts;
    if (!CurrentFacts(facts))
        return false;
    token.elevated = ProcessElevated();
    // The machine part of the user's SID comes from the machine's identity, the RID is the first
    // local account's.
    uint32_t hash = 2166136261u;
    // The newline keeps uuid "ab" with user "c" apart from "a" with "bc".
    for (const char c : facts.uuid + "\n" + facts.user)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    token.user = "S-1-5-21-" + std::to_string(hash % 1000000000u) + "-" + std::to_string(hash / 7 % 1000000000u) + "-" +
                 std::to_string(hash / 13 % 1000000000u) + "-1001";
    return true;
}

namespace {

// Store file inside MachineFolder(); each read and append opens it afresh, with nothing cached.
const char kStoreName[] = "file-security.txt";

// Recorded descriptors: one line per creation, "<folded Windows path>\t<SDDL>"; the last line for a
// path holds, an empty SDDL forgets it. Appends of whole lines under an exclusive lock, so the
// product and the processes it starts may write at once.
std::string Key(const fs::path& host)
{
    // The path is normalised lexically before folding, so spellings like "a/./b" and "a/b" share
    // one key.
    return FoldName(WindowsPathOf(host.lexically_normal()));
}

// Replays the store into a key-to-SDDL map: later lines overwrite earlier ones, a line with
// nothing after its tab erases the key, and lines without a tab are skipped. A missing file gives
// an empty map.
std::map<std::string, std::string> ReadStore()
{
    std::map<std::string, std::string> entries;
    std::ifstream stream(MachineFolder() / kStoreName);
    for (std::string line; std::getline(stream, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        if (tab + 1 == line.size())
            entries.erase(line.substr(0, tab));
        else
            entries[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return entries;
}

// Appends newline-terminated lines in one write under an exclusive advisory flock, so lines from
// writers that also lock do not interleave. Failures go only to ReportMachineFault and the
// descriptor then stays unrecorded.
void AppendStore(const std::string& lines)
{
    const fs::path file = MachineFolder() / kStoreName;
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        ReportMachineFault("cannot record file security in " + file.string());
        return;
    }
    ::flock(fd, LOCK_EX);
    const ssize_t written = ::write(fd, lines.data(), lines.size());
    ::flock(fd, LOCK_UN);
    ::close(fd);
    if (written != static_cast<ssize_t>(lines.size()))
        ReportMachineFault("cannot record file security in " + file.string());
}

// What a fresh Windows gives its program-data folder (icacls lists the same entries): SYSTEM and
// Administrators full control, users read and execute, and in folders below it users may create
// files and folders, which their creator then owns with full control.
const char kProgramDataSddl[] = "O:SYD:P(A;OICIIO;GA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
                                "(A;CI;0x116;;;BU)";

// A store entry wins, then the built-in program-data descriptor when the key equals
// "C:\PROGRAMDATA". A stored SDDL that fails to parse gives nullopt like a missing entry, so the
// path falls back to inheritance.
std::optional<Descriptor> Recorded(const fs::path& host, const std::map<std::string, std::string>& store)
{
    const std::string key = Key(host);
    const auto found = store.find(key);
    if (found != store.end())
        return ParseSddl(found->second);
    if (key == "C:\\PROGRAMDATA")
        return ParseSddl(kProgramDataSddl);
    return std::nullopt;
}

bool IsDriveRoot(const fs::path& host)
{
    // Stops the upward walk in Effective: the host folder for drive C, or any path with no parent
    // or that is its own parent, such as "/".
    return host == DriveC(MachineFolder()) || !host.has_parent_path() || host.parent_path() == host;
}

// The entries an object inherits from its parent's list.
std::vector<AccessEntry> Inherited(const Descriptor& parent, bool folder, const std::string& owner)
{
    // A file takes every object-inherit entry as an effective entry flagged only as inherited,
    // with CREATOR OWNER ("S-1-3-0") replaced by the owner. A folder takes container-inherit
    // entries as effective ones, keeping their inherit flags unless no-propagate is set, and keeps
    // object-inherit-only entries as inherit-only for the files below. E.g. a file under program
    // data gets (A;ID;GA;;;owner), (A;ID;FA;;;SY), (A;ID;FA;;;BA) and (A;ID;0x1200a9;;;BU), but
    // not the CI-only entry.
    std::vector<AccessEntry> entries;
    for (const AccessEntry& entry : parent.dacl) {
        const bool toFolder = entry.flags & CONTAINER_INHERIT_ACE;
        const bool toFile = entry.flags & OBJECT_INHERIT_ACE;
        const bool propagate = !(entry.flags & NO_PROPAGATE_INHERIT_ACE);
        if (!folder) {
            if (toFile)
                entries.push_back({entry.type, INHERITED_ACE, entry.mask, entry.sid == "S-1-3-0" ? owner : entry.sid});
            continue;
        }
        // E.g. a folder under program data gets (A;ID;GA;;;owner) and (A;OICIIOID;GA;;;CO), the
        // SY, BA and BU entries with OICIID, and (A;CIID;0x116;;;BU).
        if (toFolder) {
            if (entry.sid == "S-1-3-0") {
                // CREATOR OWNER becomes the creator on the folder itself, and stays for what lies below.
                entries.push_back({entry.type, INHERITED_ACE, entry.mask, owner});
                if (propagate)
                    entries.push_back({entry.type,
                                       static_cast<BYTE>((entry.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) |
                                                         INHERIT_ONLY_ACE | INHERITED_ACE),
                                       entry.mask, entry.sid});
                continue;
            }
            const BYTE flags =
                propagate
                    ? static_cast<BYTE>((entry.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) | INHERITED_ACE)
                    : static_cast<BYTE>(INHERITED_ACE);
            entries.push_back({entry.type, flags, entry.mask, entry.sid});
        } else if (toFile && propagate) {
            entries.push_back({entry.type, static_cast<BYTE>(OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE | INHERITED_ACE),
                               entry.mask, entry.sid});
        }
    }
    return entries;
}

// Resolves a path's descriptor: its recorded one, else none at a drive root, else one built from
// the parent's resolved descriptor by recursing upwards. A parent without a list passes that state
// down unchanged. The result has the parent's owner and an empty group, and a path that does not
// exist is treated as a file.
Descriptor Effective(const fs::path& host, const std::map<std::string, std::string>& store)
{
    if (std::optional<Descriptor> recorded = Recorded(host, store))
        return *recorded;
    if (IsDriveRoot(host))
        return {}; // nothing recorded: no access list
    const Descriptor parent = Effective(host.parent_path(), store);
    if (!parent.daclPresent)
        return parent;
    Descriptor descriptor;
    descriptor.owner = parent.owner; // who made it is not known; its folder's owner stands in
    descriptor.daclPresent = true;
    descriptor.daclAutoInherited = true;
    std::error_code error;
    // The error_code overload returns false for a missing path instead of throwing.
    descriptor.dacl = Inherited(parent, fs::is_directory(host, error), descriptor.owner);
    return descriptor;
}

// Replaces the four generic bits with the file rights they stand for and keeps every other bit,
// e.g. GENERIC_READ | DELETE becomes FILE_GENERIC_READ | DELETE. AccessAllowed maps both the
// request and each entry, so they compare bit for bit.
DWORD MapGeneric(DWORD mask)
{
    DWORD mapped = mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (mask & GENERIC_READ)
        mapped |= FILE_GENERIC_READ;
    if (mask & GENERIC_WRITE)
        mapped |= FILE_GENERIC_WRITE;
    if (mask & GENERIC_EXECUTE)
        mapped |= FILE_GENERIC_EXECUTE;
    if (mask & GENERIC_ALL)
        mapped |= FILE_ALL_ACCESS;
    return mapped;
}

} // namespace

// Rereads the store on every call, so appends made by other processes are seen.
Descriptor EffectiveDescriptor(const fs::path& host)
{
    return Effective(host.lexically_normal(), ReadStore());
}

// Builds the descriptor for an object about to be created under parent. The owner comes from the
// caller's descriptor if it names one, else from the token; the group comes only from the caller.
// A protected caller list is used as is, while an unprotected one keeps its entries first and gets
// inherited ones appended, so AccessAllowed meets the explicit entries first.
Descriptor NewObjectDescriptor(const fs::path& parent, bool folder, const Descriptor* given, const Token& token)
{
    Descriptor descriptor;
    descriptor.owner = given && !given->owner.empty() ? given->owner : token.DefaultOwner();
    descriptor.group = given ? given->group : std::string();
    const bool explicitList = given && given->daclPresent;
    if (explicitList) {
        descriptor.daclPresent = true;
        descriptor.daclProtected = given->daclProtected;
        descriptor.dacl = given->dacl;
        if (given->daclProtected)
            return descriptor;
    }
    const Descriptor above = EffectiveDescriptor(parent);
    if (!above.daclPresent)
        return descriptor; // nothing to inherit; without a list of its own the object has none either
    descriptor.daclPresent = true;
    descriptor.daclAutoInherited = true;
    const std::vector<AccessEntry> inherited = Inherited(above, folder, descriptor.owner);
    descriptor.dacl.insert(descriptor.dacl.end(), inherited.begin(), inherited.end());
    return descriptor;
}

// On the next ReadStore this line supersedes any earlier one for the same key.
void RecordDescriptor(const fs::path& host, const Descriptor& descriptor)
{
    AppendStore(
        Key(host) + "\t" +
        FormatSddl(descriptor, OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION) +
        "\n");
}

// An empty SDDL is what ReadStore treats as deletion, so the path falls back to inheritance.
void ForgetDescriptor(const fs::path& host)
{
    AppendStore(Key(host) + "\t\n");
}

// Moves recorded descriptors of a path and everything below it to the new path, and forgets
// entries already at or below the target, since that object is replaced. All lines go out in one
// append. The backslash in the prefix test makes moving "C:\A" to "C:\X" turn "C:\A\B" into
// "C:\X\B" while leaving "C:\AB" alone.
void MoveDescriptors(const fs::path& from, const fs::path& to)
{
    const std::string fromKey = Key(from);
    const std::string toKey = Key(to);
    std::string lines;
    for (const auto& [key, sddl] : ReadStore()) {
        if (key == fromKey || key.rfind(fromKey + "\\", 0) == 0) {
            lines += key + "\t\n";
            lines += toKey + key.substr(fromKey.size()) + "\t" + sddl + "\n";
        } else if (key == toKey || key.rfind(toKey + "\\", 0) == 0) {
            lines += key + "\t\n"; // the replaced object's
        }
    }
    if (!lines.empty())
        AppendStore(lines);
}

// No list grants everything. Otherwise entries are walked in order, skipping inherit-only ones: a
// held deny entry fails the check only if it covers a wanted bit not yet granted, and a held allow
// entry adds its rights. A present but empty list grants only a request left empty after the
// owner's implicit rights, such as an owner asking for READ_CONTROL.
bool AccessAllowed(const Descriptor& descriptor, DWORD desired, const Token& token)
{
    if (!descriptor.daclPresent)
        return true;
    DWORD wanted = MapGeneric(desired);
    // The owner may always read and change the access list.
    if (!descriptor.owner.empty() &&
        (descriptor.owner == token.user || (token.elevated && descriptor.owner == "S-1-5-32-544")))
        wanted &= ~(READ_CONTROL | WRITE_DAC);
    DWORD granted = 0;
    for (const AccessEntry& entry : descriptor.dacl) {
        if (entry.flags & INHERIT_ONLY_ACE)
            continue;
        const DWORD mask = MapGeneric(entry.mask);
        if (entry.type == ACCESS_DENIED_ACE_TYPE) {
            // forDeny lets a limited token match the Administrators SID here while allow entries
            // for it do not apply.
            if (token.Holds(entry.sid, true) && (mask & wanted & ~granted))
                return false;
        } else if (token.Holds(entry.sid, false)) {
            granted |= mask;
        }
        // Checked after each entry, so a later deny cannot take back rights already granted:
        // (A;;FA;;;WD) before (D;;FA;;;BU) allows any file right.
        if ((granted & wanted) == wanted)
            return true;
    }
    // Reached when the list runs out; any wanted bit that no entry granted makes this false.
    return (granted & wanted) == wanted;
}

} // namespace WinShim
