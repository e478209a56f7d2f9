#pragma once
// The real PC/SC service for a test: pcscd started in the foreground with readers of our choice
// (the vpcd virtual reader, or none), and virtual cards inserted by a script that speaks the vpcd
// protocol. Only one pcscd can run on a machine, so the tests using this share a lock.

#include "support/TempDir.h"

#include <string>
#include <sys/types.h>

namespace Veridock::Test {

class PcscService
{
public:
    // friendlyName: the vpcd readers' name ("Virtual PCD" gives "Virtual PCD 00 00" and "... 00 01");
    // empty: a service without readers. Throws when the service does not come up.
    explicit PcscService(const std::string& friendlyName = "Virtual PCD");
    ~PcscService();
    PcscService(const PcscService&) = delete;
    PcscService& operator=(const PcscService&) = delete;

    // True when the service reports a card in the reader.
    static bool CardPresent(const std::string& reader);
    // True while any pcscd answers on this machine.
    static bool Running();

private:
    TempDir config_;
    pid_t pid_ = -1;
};

// A card in a vpcd slot (0 or 1) for as long as the object lives.
class VirtualCard
{
public:
    VirtualCard(int slot, const std::string& reader);
    ~VirtualCard();
    VirtualCard(const VirtualCard&) = delete;
    VirtualCard& operator=(const VirtualCard&) = delete;

private:
    pid_t pid_ = -1;
    std::string reader_;
};

} // namespace Veridock::Test
