#pragma once

#include "core/Configuration.h"
#include "core/Package.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <string>

// Reading of the configuration document that the server delivers.
namespace Veridock::QDependent::Json {

// Where packages come from (the platform's, Core::Services::package); an empty maker makes none.
using PackageMaker = std::function<std::unique_ptr<Core::Package>()>;

// The configuration of the file at path, or nothing (with an ERROR record) when the file cannot be
// read or does not hold a JSON object. Missing keys and values of other types give defaults.
std::unique_ptr<Core::Configuration> CreateCfg(const std::wstring& path, const PackageMaker& makePackage);
// The same over bytes already read from path (records name path): the configuration that was
// checked is the one that is parsed.
std::unique_ptr<Core::Configuration> CreateCfgFromBytes(const std::string& bytes, const std::wstring& path,
                                                        const PackageMaker& makePackage);
// A package filled from one element of "installationPackages", or nothing when there is no
// realization of Package.
std::unique_ptr<Core::Package> CreatePkg(const QJsonObject& object, const PackageMaker& makePackage);

} // namespace Veridock::QDependent::Json
