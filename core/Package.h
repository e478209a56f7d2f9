#pragma once

#include "core/CoreTypes.h"
#include "core/InstallResult.h"
#include "core/PackageTraits.h"

#include <map>
#include <string>

namespace Veridock::Core {

class UserQuestions;

// One installable package of a kit, as the configuration describes it; the platform realizes
// its three operations.
class Package
{
public:
    using Params = std::map<std::string, std::string>;

    virtual ~Package() = default;
    virtual Status Detection() = 0;
    // Downloads and installs; a question the package must ask (the vendor's form, an installer
    // outside its Windows range) goes to questions.
    virtual InstallResult Installing(const ProgressCallback& progress, UserQuestions& questions) = 0;
    virtual Status Configuring() = 0;

    // What the package's type does (its tag's row); a tag outside the table does nothing special.
    const PackageTraits& traits() const { return PackageTraits::OfText(packageTag_); }

    // The display name, then a space and the version when there is one: how records name it.
    std::string LogName() const { return version_.empty() ? displayName_ : displayName_ + " " + version_; }

    bool mandatoryDelivery() const { return mandatoryDelivery_; }
    void setMandatoryDelivery(bool value) { mandatoryDelivery_ = value; }
    const std::string& packageTag() const { return packageTag_; }
    void setPackageTag(std::string value) { packageTag_ = std::move(value); }
    const std::string& displayName() const { return displayName_; }
    void setDisplayName(std::string value) { displayName_ = std::move(value); }
    const std::string& displayNameEn() const { return displayNameEn_; }
    void setDisplayNameEn(std::string value) { displayNameEn_ = std::move(value); }
    const std::string& guiName() const { return guiName_; }
    void setGuiName(std::string value) { guiName_ = std::move(value); }
    const std::string& version() const { return version_; }
    void setVersion(std::string value) { version_ = std::move(value); }
    const std::string& minimumRequiredVersion() const { return minimumRequiredVersion_; }
    void setMinimumRequiredVersion(std::string value) { minimumRequiredVersion_ = std::move(value); }
    const std::string& maximumRequiredVersionOS() const { return maximumRequiredVersionOS_; }
    void setMaximumRequiredVersionOS(std::string value) { maximumRequiredVersionOS_ = std::move(value); }
    const std::string& directUrl() const { return directUrl_; }
    void setDirectUrl(std::string value) { directUrl_ = std::move(value); }
    const std::string& installerName() const { return installerName_; }
    void setInstallerName(std::string value) { installerName_ = std::move(value); }
    const std::string& installerFlags() const { return installerFlags_; }
    void setInstallerFlags(std::string value) { installerFlags_ = std::move(value); }
    // The installer's SHA-256 as the configuration pins it (hex), empty when it pins none.
    const std::string& installerSha256() const { return installerSha256_; }
    void setInstallerSha256(std::string value) { installerSha256_ = std::move(value); }
    const std::wstring& existingCheckPath() const { return existingCheckPath_; }
    void setExistingCheckPath(std::wstring value) { existingCheckPath_ = std::move(value); }
    const Params& extraParams() const { return extraParams_; }
    void setExtraParams(Params value) { extraParams_ = std::move(value); }
    bool startIfExists() const { return startIfExists_; }
    void setStartIfExists(bool value) { startIfExists_ = value; }
    bool detectionDone() const { return detectionDone_; }
    void setDetectionDone(bool value) { detectionDone_ = value; }
    bool installerDownloaded() const { return installerDownloaded_; }
    void setInstallerDownloaded(bool value) { installerDownloaded_ = value; }

private:
    bool mandatoryDelivery_ = false;
    std::string packageTag_;
    std::string displayName_;
    std::string displayNameEn_;
    std::string guiName_;
    std::string version_;
    std::string minimumRequiredVersion_;
    std::string maximumRequiredVersionOS_;
    std::string directUrl_;
    std::string installerName_;
    std::string installerFlags_;
    std::string installerSha256_;
    std::wstring existingCheckPath_;
    Params extraParams_;
    bool startIfExists_ = false;
    bool detectionDone_ = false;
    bool installerDownloaded_ = false;
};

} // namespace Veridock::Core
