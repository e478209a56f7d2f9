#pragma once

#include "core/CoreTypes.h"

namespace Veridock::Core {

// One installable package of a kit; the platform realizes its three operations.
class Package
{
public:
    virtual ~Package() = default;
    virtual Status Detection() = 0;
    virtual Status Installing(const ProgressCallback& progress) = 0;
    virtual Status Configuring() = 0;
};

} // namespace Veridock::Core
