// On Linux the shared cases of a program (tests/platform, tests/shell) run on an emulated machine of
// its own, made before the first case; on Windows the machine is the one the program runs on.
#include "integration/TestMachine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MachinePerProgram : public testing::Environment
{
public:
    void SetUp() override { machine_ = std::make_unique<Veridock::Test::TestMachine>(); }
    void TearDown() override { machine_.reset(); }

private:
    std::unique_ptr<Veridock::Test::TestMachine> machine_;
};

testing::Environment* const registered = testing::AddGlobalTestEnvironment(new MachinePerProgram);

} // namespace
