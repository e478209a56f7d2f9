#pragma once

#include <future>
#include <string>

namespace Veridock::QDependent {

// The start-up steps of every run of the program, with its window or without one.

// The run's GUID, the elevation and the data and downloads folders; the fingerprint comes back
// still pending (it waits for the WMI tool). Folder failures throw.
std::future<std::string> TakeSystemIdentity();

// Takes the fingerprint, opens the run's log file with the identity record first, then trusts
// the extra certificate authority and the system's proxy, before anything uses the network.
void OpenRunLog(std::future<std::string> fingerprint);

// The endpoints, remote logging on and the application-information record.
void StartRemoteLogging();

} // namespace Veridock::QDependent
