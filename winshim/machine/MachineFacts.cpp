#include "MachineFacts.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <pwd.h>
#include <random>
#include <unistd.h>

namespace WinShim {

namespace {

std::string RandomHex(std::mt19937_64& random, size_t digits)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < digits; ++i)
        out += hex[random() % 16];
    return out;
}

std::string HostLoginName()
{
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name && *entry->pw_name)
        return entry->pw_name;
    return "User";
}

int HostUtcOffsetMinutes()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
}

template <typename T> void Take(const nlohmann::json& object, const char* name, T& field)
{
    if (auto it = object.find(name); it != object.end() && !it->is_null())
        field = it->get<T>();
}

} // namespace

MachineFacts DefaultFacts()
{
    std::random_device device;
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
    MachineFacts facts;
    facts.user = HostLoginName();
    facts.utcOffsetMinutes = HostUtcOffsetMinutes();
    facts.uuid = RandomHex(random, 8) + "-" + RandomHex(random, 4) + "-" + RandomHex(random, 4) + "-" +
                 RandomHex(random, 4) + "-" + RandomHex(random, 12);
    facts.processorId = "BFEBFBFF" + RandomHex(random, 8);
    facts.biosSerial = RandomHex(random, 10);
    facts.diskSerials = {RandomHex(random, 16)};
    return facts;
}

bool ReadFacts(const std::filesystem::path& file, MachineFacts& facts, std::string& error)
{
    std::ifstream stream(file);
    if (!stream) {
        error = "cannot read " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    try {
        const nlohmann::json root = nlohmann::json::parse(stream);
        MachineFacts read;
        if (auto windows = root.find("windows"); windows != root.end()) {
            Take(*windows, "major", read.major);
            Take(*windows, "minor", read.minor);
            Take(*windows, "build", read.build);
            Take(*windows, "servicePackMajor", read.servicePackMajor);
            Take(*windows, "servicePackMinor", read.servicePackMinor);
        }
        Take(root, "user", read.user);
        Take(root, "elevated", read.elevated);
        Take(root, "desktopShell", read.desktopShell);
        Take(root, "utcOffsetMinutes", read.utcOffsetMinutes);
        Take(root, "ansiCodePage", read.ansiCodePage);
        if (auto hardware = root.find("hardware"); hardware != root.end()) {
            Take(*hardware, "uuid", read.uuid);
            Take(*hardware, "processorId", read.processorId);
            Take(*hardware, "biosSerial", read.biosSerial);
            Take(*hardware, "diskSerials", read.diskSerials);
        }
        facts = std::move(read);
        return true;
    } catch (const nlohmann::json::exception& e) {
        error = file.string() + ": " + e.what();
        return false;
    }
}

bool WriteFacts(const std::filesystem::path& file, const MachineFacts& facts, std::string& error)
{
    const nlohmann::json root = {
        {"windows",
         {{"major", facts.major},
          {"minor", facts.minor},
          {"build", facts.build},
          {"servicePackMajor", facts.servicePackMajor},
          {"servicePackMinor", facts.servicePackMinor}}},
        {"user", facts.user},
        {"elevated", facts.elevated},
        {"desktopShell", facts.desktopShell},
        {"utcOffsetMinutes", facts.utcOffsetMinutes},
        {"ansiCodePage", facts.ansiCodePage},
        {"hardware",
         {{"uuid", facts.uuid},
          {"processorId", facts.processorId},
          {"biosSerial", facts.biosSerial},
          {"diskSerials", facts.diskSerials}}},
    };
    const std::filesystem::path temporary = file.string() + ".tmp." + std::to_string(getpid());
    {
        std::ofstream stream(temporary, std::ios::trunc);
        stream << root.dump(2) << '\n';
        if (!stream.flush()) {
            error = "cannot write " + temporary.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        error = "cannot replace " + file.string() + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

std::string ProfileName(const std::string& user)
{
    std::string name = user.substr(user.find_last_of('\\') == std::string::npos ? 0 : user.find_last_of('\\') + 1);
    for (char& c : name) {
        if (c == '/')
            c = '_';
    }
    return name.empty() ? std::string("User") : name;
}

} // namespace WinShim
