#pragma once

#include "core/Services.h"

#include <future>
#include <string>

namespace Veridock::QDependent {

// The start-up steps of every run of the program, with its window or without one.

// The run's GUID, the elevation and the data folder, from the platform's collector, which also gives
// the log its times; the fingerprint comes back still pending (it waits for the WMI tool). Folder
// failures throw.
std::future<std::string> TakeSystemIdentity(const Core::Services& services);

// Takes the fingerprint, opens the run's log file with the identity record first, then trusts
// the extra certificate authority and the system's proxy, before anything uses the network; then
// the run's downloads folder, whose refusals go to that log.
void OpenRunLog(const Core::Services& services, std::future<std::string> fingerprint);

// The run's protected downloads folder goes with the run, on every way out of it. One left by a
// run that was killed stays, never reused, under the folder only administrators can write.
void RemoveDownloadsFolder(const Core::Services& services);

// The endpoints, remote logging on and the application-information record.
void StartRemoteLogging(const Core::Services& services);

} // namespace Veridock::QDependent
