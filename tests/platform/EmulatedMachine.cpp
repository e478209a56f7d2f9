// On Linux a shared case runs on an emulated machine of its program's own, made before the first case;
// on Windows the machine is the one the program runs on.
#include "integration/TestMachine.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class EmulatedMachine : public testing::Environment
{
public:
    void SetUp() override { machine_ = std::make_unique<Veridock::Test::TestMachine>(); }
    void TearDown() override { machine_.reset(); }

private:
    std::unique_ptr<Veridock::Test::TestMachine> machine_;
};

testing::Environment* const registered = testing::AddGlobalTestEnvironment(new EmulatedMachine);

} // namespace
