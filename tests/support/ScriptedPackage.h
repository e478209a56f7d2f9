#pragma once

#include "core/Package.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Veridock::Test {

// What one package (by guiName) answers. The packages themselves come out of the configuration
// reader, so they look their script up by name each time they are called.
struct PackageScript
{
    // Successive answers of Detection; the last one repeats.
    std::vector<Core::Status> detection{Core::Status::NotFound};
    Core::Status installing = Core::Status::InstallFailed;
    // Reported through the progress callback before Installing returns.
    std::vector<int> progress;
    Core::Status configuring = Core::Status::Success;
    // Installing behaves as an executable installer: the file is in place, nothing has looked since.
    bool executable = false;
    // What the installation says besides its status: the user declined its question (the CSP's
    // form), the installer asked for a restart (an MSI's 3010).
    bool declines = false;
    bool asksRestart = false;
    // Run inside the operation, on the worker thread: gates, StopNow and the like.
    std::function<void()> onDetection;
    std::function<void()> onInstalling;
};

// The scripts of one test and the journal of the calls the packages received, in order.
class ScriptBook
{
public:
    void Set(const std::string& guiName, PackageScript script)
    {
        std::lock_guard<std::mutex> lock(mutex);
        scripts[guiName] = std::move(script);
    }
    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // Appends "<operation> <guiName>" and returns the script with the number of earlier calls.
    PackageScript Enter(const std::string& operation, const std::string& guiName, size_t& earlier)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const std::string call = operation + " " + guiName;
        earlier = 0;
        for (const std::string& c : calls)
            earlier += c == call ? 1 : 0;
        calls.push_back(call);
        return scripts[guiName];
    }

private:
    mutable std::mutex mutex;
    std::map<std::string, PackageScript> scripts;
    std::vector<std::string> calls;
};

class ScriptedPackage final : public Core::Package
{
public:
    explicit ScriptedPackage(std::shared_ptr<ScriptBook> book) : book(std::move(book)) {}

    Core::Status Detection() override
    {
        setDetectionDone(true);
        size_t earlier = 0;
        const PackageScript script = book->Enter("Detection", guiName(), earlier);
        if (script.onDetection)
            script.onDetection();
        if (script.detection.empty())
            return Core::Status::NotFound;
        return script.detection[std::min(earlier, script.detection.size() - 1)];
    }

    Core::InstallResult Installing(const Core::ProgressCallback& progress, Core::UserQuestions&) override
    {
        size_t earlier = 0;
        const PackageScript script = book->Enter("Installing", guiName(), earlier);
        for (int p : script.progress)
            if (progress)
                progress(p);
        if (script.executable) {
            setInstallerDownloaded(true);
            setDetectionDone(false);
        }
        if (script.onInstalling)
            script.onInstalling();
        Core::InstallResult result;
        result.status = script.installing;
        result.declined = script.declines;
        result.restartRequested = script.asksRestart;
        return result;
    }

    Core::Status Configuring() override
    {
        size_t earlier = 0;
        return book->Enter("Configuring", guiName(), earlier).configuring;
    }

private:
    std::shared_ptr<ScriptBook> book;
};

} // namespace Veridock::Test
