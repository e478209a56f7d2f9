#include "PcscService.h"

#include "TestMachine.h"

#include <winscard.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Veridock::Test {

namespace {

pid_t Spawn(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        throw std::runtime_error("cannot start " + argv[0]);
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Waits (up to half a minute) until the condition holds; readiness only, nothing is measured.
template <typename Condition> bool WaitFor(Condition condition)
{
    for (int i = 0; i < 600; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

LONG ListReaders(DWORD& count)
{
    SCARDCONTEXT context = 0;
    LONG status = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
    if (status != SCARD_S_SUCCESS)
        return status;
    char names[1024];
    DWORD length = sizeof names;
    status = SCardListReaders(context, nullptr, names, &length);
    count = 0;
    for (const char* p = names; status == SCARD_S_SUCCESS && *p; p += strlen(p) + 1)
        ++count;
    SCardReleaseContext(context);
    return status;
}

} // namespace

// The virtual readers listen on 0x5C7B (23675) and the next port, below the range the kernel hands
// out for outgoing connections (32768 and up): the driver's own default, 35963, lies inside it, and
// a test's client connection or its TIME_WAIT there made pcscd fail with "Address already in use".
constexpr int kFirstCardPort = 0x5C7B;

PcscService::PcscService(const std::string& friendlyName)
{
    if (Running())
        throw std::runtime_error("a PC/SC service is already running on this machine");
    if (!friendlyName.empty()) {
        std::ofstream conf(config_ / "vpcd");
        conf << "FRIENDLYNAME \"" << friendlyName << "\"\n"
             << "DEVICENAME /dev/null:0x5C7B\n"
             << "LIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\n"
             << "CHANNELID 0x5C7B\n";
    }
    pid_ = Spawn({"pcscd", "--foreground", "--auto-exit", "-c", config_.path().string()});
    const DWORD wanted = friendlyName.empty() ? 0 : 2;
    const bool ready = WaitFor([&] {
        DWORD count = 0;
        const LONG status = ListReaders(count);
        return wanted == 0 ? status == SCARD_E_NO_READERS_AVAILABLE : status == SCARD_S_SUCCESS && count == wanted;
    });
    if (!ready) {
        Stop(pid_);
        throw std::runtime_error("pcscd did not come up with its readers");
    }
}

PcscService::~PcscService()
{
    Stop(pid_);
    WaitFor([] { return !Running(); });
}

bool PcscService::Running()
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCardReleaseContext(context);
    return true;
}

bool PcscService::CardPresent(const std::string& reader)
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    SCARD_READERSTATE state{};
    state.szReader = reader.c_str();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    const bool present = SCardGetStatusChange(context, 0, &state, 1) == SCARD_S_SUCCESS &&
                         (state.dwEventState & SCARD_STATE_PRESENT);
    SCardReleaseContext(context);
    return present;
}

VirtualCard::VirtualCard(int slot, const std::string& reader) : reader_(reader)
{
    pid_ = Spawn({"python3", (SourceDir() / "tests/support/vpcd_card.py").string(), "--port",
                  std::to_string(kFirstCardPort + slot)});
    if (!WaitFor([&] { return PcscService::CardPresent(reader_); })) {
        Stop(pid_);
        throw std::runtime_error("the virtual card did not show up in " + reader);
    }
}

VirtualCard::~VirtualCard()
{
    Stop(pid_);
    WaitFor([&] { return !PcscService::CardPresent(reader_); });
}

} // namespace Veridock::Test
