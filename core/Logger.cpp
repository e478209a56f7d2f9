#include "core/Log.h"

#include "core/Factories.h"
#include "core/GlobalSettings.h"
#include "core/SystemInfoCollector.h"
#include "core/TextEncoding.h"

#include <fstream>
#include <mutex>

namespace Veridock::Core {

namespace {

const char* LevelText(LogLevel level)
{
    switch (level) {
    case LogLevel::Trace:
        return "TRACE";
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warn:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    case LogLevel::Fatal:
        return "FATAL";
    }
    return "";
}

void AppendPadded(std::string& out, int value, int width)
{
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width)
        out.append(static_cast<size_t>(width) - digits.size(), '0');
    out += digits;
}

class Logger
{
public:
    static Logger& Instance()
    {
        static Logger logger;
        return logger;
    }

    DateTime Now() const { return timeSource ? timeSource->CurrentDateTime() : DateTime{}; }
    bool HasTimeSource() const { return timeSource != nullptr; }

    bool Open(const std::filesystem::path& path)
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        filePath = path;
        if (stream.is_open())
            stream.close();
        stream.open(path, std::ios::out | std::ios::trunc);
        return stream.is_open();
    }

    // The remote line is queued under the file's lock: two threads that log at once then reach
    // the collector in the order of the file, which is how a reader lines the two up.
    void Write(const std::string& prefix, std::string_view text, RemoteLogSink* sink, const std::string& remoteLine)
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        if (stream.is_open()) {
            stream << prefix << text << '\n';
            stream.flush();
        }
        if (sink)
            sink->Post(remoteLine);
    }

    std::filesystem::path Path()
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        return filePath;
    }

    std::shared_ptr<RemoteLogSink> Sink()
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        return sink;
    }

    std::shared_ptr<RemoteLogSink> ReplaceSink(std::shared_ptr<RemoteLogSink> next)
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        sink.swap(next);
        return next;
    }

private:
    Logger() : timeSource(CreateSystemInfoCollector()) {}

    std::unique_ptr<SystemInfoCollector> timeSource;
    // The sink has a lock of its own so that swapping it never waits on a file write.
    std::mutex sinkMutex;
    std::shared_ptr<RemoteLogSink> sink;
    std::mutex fileMutex;
    std::filesystem::path filePath;
    std::ofstream stream;
};

} // namespace

std::string FormatLocalPrefix(const DateTime& time, LogLevel level)
{
    std::string prefix;
    prefix.reserve(271);
    prefix += '[';
    AppendPadded(prefix, time.day, 2);
    prefix += ' ';
    prefix += time.monthName;
    prefix += ' ';
    AppendPadded(prefix, time.hours, 2);
    prefix += ':';
    AppendPadded(prefix, time.minutes, 2);
    prefix += ':';
    AppendPadded(prefix, time.seconds, 2);
    prefix += ':';
    AppendPadded(prefix, time.milliseconds, 3);
    prefix += ' ';
    prefix += std::to_string(time.year);
    prefix += "] [";
    prefix += LevelText(level);
    prefix += "] ";
    return prefix;
}

std::string LogFileName(const DateTime& time)
{
    return std::to_string(time.year) + '_' + std::to_string(time.month) + '_' + std::to_string(time.day) + '_' +
           std::to_string(time.hours) + '_' + std::to_string(time.minutes) + '_' + std::to_string(time.seconds) +
           ".txt";
}

bool Log(std::string_view text, LogLevel level, bool post)
{
    Logger& logger = Logger::Instance();
    const std::string prefix = FormatLocalPrefix(logger.Now(), level);
    // Our own reference keeps the sink alive even if posting is switched off meanwhile.
    const std::shared_ptr<RemoteLogSink> sink = post ? logger.Sink() : nullptr;
    std::string line;
    if (sink) {
        GlobalSettings& settings = GlobalSettings::Instance();
        line.reserve(prefix.size() + settings.guid().size() + settings.fingerprint().size() + text.size() + 8);
        line += prefix;
        line += '[';
        line += settings.guid();
        line += "] [";
        line += settings.fingerprint();
        line += "] ";
        line += text;
    }
    logger.Write(prefix, text, sink.get(), line);
    return true;
}

bool LogStage(std::string_view text, int stage, bool post)
{
    const char* suffix = nullptr;
    switch (stage) {
    case StageStart:
        suffix = "start";
        break;
    case StageSuccessful:
        suffix = "successful";
        break;
    case StageUnsuccessful:
        suffix = "unsuccessful";
        break;
    case StageFailed:
        suffix = "failed";
        break;
    default:
        return Log(text, LogLevel::Trace, post);
    }
    std::string record(text);
    record += ": ";
    record += suffix;
    return Log(record, LogLevel::Trace, post);
}

bool LogFailure(const char* context, const char* message)
{
    std::string record(context);
    record += ": failed: ";
    record += message;
    return Log(record, LogLevel::Error, true);
}

bool LogSystemError(const char* context, const std::error_code& code)
{
    std::string record(context);
    record += ": ";
    record += AnsiToUtf8(code.message());
    return Log(record, LogLevel::Error, true);
}

bool OpenLogFile()
{
    Logger& logger = Logger::Instance();
    const std::string name = logger.HasTimeSource() ? LogFileName(logger.Now()) : std::string("log.txt");
    const std::filesystem::path folder = GlobalSettings::Instance().dataFolder() / "Logs";
    std::filesystem::create_directory(folder);
    return logger.Open(folder / name);
}

std::filesystem::path LogFilePath()
{
    return Logger::Instance().Path();
}

std::shared_ptr<RemoteLogSink> SetRemoteLogSink(std::shared_ptr<RemoteLogSink> sink)
{
    return Logger::Instance().ReplaceSink(std::move(sink));
}

} // namespace Veridock::Core

namespace Veridock::Core {

std::shared_ptr<RemoteLogSink> CurrentRemoteLogSink()
{
    return Logger::Instance().Sink();
}

} // namespace Veridock::Core
