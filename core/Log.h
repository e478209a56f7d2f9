#pragma once

#include "core/CoreTypes.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace Veridock::Core {

enum class LogLevel : int
{
    Trace = 0,
    Debug = 1,
    Info = 2,
    Warn = 3,
    Error = 4,
    Fatal = 5,
};

enum LogStageNumber : int
{
    StageNone = 0,
    StageStart = 1,
    StageSuccessful = 2,
    StageUnsuccessful = 3,
    StageFailed = 4,
};

// Where posted records go once remote logging is on. Post must not wait on the network.
class RemoteLogSink
{
public:
    virtual ~RemoteLogSink() = default;
    virtual void Post(const std::string& line) = 0;
};

bool Log(std::string_view text, LogLevel level, bool post);
// A posted record whose copy for the collector differs from the local one: personal data stays in
// the local file, the collector gets remoteText.
bool LogWithRemoteText(std::string_view text, std::string_view remoteText, LogLevel level);
bool LogStage(std::string_view text, int stage, bool post);
bool LogFailure(const char* context, const char* message);
bool LogSystemError(const char* context, const std::error_code& code);

class SystemInfoCollector;

// Where the records' times and the log file's name come from; given once at start-up by whoever
// composes the program (the platform's collector). Without one, records carry no time and the file
// is named "log.txt".
void SetLogTimeSource(std::unique_ptr<SystemInfoCollector> source);

// Creates <dataFolder>/Logs and opens this run's file; throws std::filesystem::filesystem_error
// when the folder cannot be created.
bool OpenLogFile();

// The file the log writes to; empty before OpenLogFile.
std::filesystem::path LogFilePath();

// Replaces the sink that posted records go to (empty: posting off) and returns the previous one.
// A thread inside Log keeps its own reference, so the old sink outlives every call that uses it.
std::shared_ptr<RemoteLogSink> SetRemoteLogSink(std::shared_ptr<RemoteLogSink> sink);
std::shared_ptr<RemoteLogSink> CurrentRemoteLogSink();

// The texts of one record, exposed for tests and benchmarks.
std::string FormatLocalPrefix(const DateTime& time, LogLevel level);
std::string LogFileName(const DateTime& time);

} // namespace Veridock::Core
