#pragma once

#include "core/Package.h"

#include <memory>

namespace Veridock::Test {

// A package whose operations are not under test: it only carries the configuration's fields.
class TestPackage final : public Core::Package
{
public:
    Core::Status Detection() override { return Core::Status::NotFound; }
    Core::InstallResult Installing(const Core::ProgressCallback&, Core::UserQuestions&) override
    {
        return Core::InstallResult{};
    }
    Core::Status Configuring() override { return Core::Status::ConfigureFailed; }

    static std::unique_ptr<Core::Package> Make() { return std::make_unique<TestPackage>(); }
};

} // namespace Veridock::Test
