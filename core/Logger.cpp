#include "core/Log.h"

#include "core/GlobalSettings.h"
#include "core/SystemInfoCollector.h"

#include <cstring>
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

// The prefix is built for every record, so it is written in place: std::to_string and
// std::string appends cost more than the rest of a record together.
class PrefixWriter
{
public:
    explicit PrefixWriter(char* at) : at_(at) {}

    char* End() const { return at_; }

    void Put(char c) { *at_++ = c; }

    void Put(const char* text, size_t size)
    {
        std::memcpy(at_, text, size);
        at_ += size;
    }

    // The digits std::to_string gives, with zeros before them up to width.
    void Number(int value, int width)
    {
        if (value >= 0 && value < 100 && width == 2) { // day, hour, minute, second
            Put(static_cast<char>('0' + value / 10));
            Put(static_cast<char>('0' + value % 10));
            return;
        }
        char digits[12];
        char* const end = digits + sizeof digits;
        char* first = end;
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            *--first = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0)
            *--first = '-';
        for (auto count = static_cast<int>(end - first); count < width; ++count)
            Put('0');
        Put(first, static_cast<size_t>(end - first));
    }

private:
    char* at_;
};

class Logger
{
public:
    static Logger& Instance()
    {
        static Logger logger;
        return logger;
    }

    DateTime Now() const
    {
        const std::shared_ptr<SystemInfoCollector> source = std::atomic_load(&timeSource);
        return source ? source->CurrentDateTime() : DateTime{};
    }
    bool HasTimeSource() const { return std::atomic_load(&timeSource) != nullptr; }
    void SetTimeSource(std::shared_ptr<SystemInfoCollector> source)
    {
        std::atomic_store(&timeSource, std::move(source));
    }

    bool Open(const std::filesystem::path& path)
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        filePath = path;
        if (stream.is_open())
            stream.close();
        stream.open(path, std::ios::out | std::ios::trunc);
        return stream.is_open();
    }

    // A whole line, its end included. The remote line is queued under the file's lock: two threads
    // that log at once then reach the collector in the order of the file, which is how a reader lines
    // the two up.
    void Write(std::string_view line, RemoteLogSink* sink, const std::string& remoteLine)
    {
        std::lock_guard<std::mutex> lock(fileMutex);
        if (stream.is_open()) {
            stream.write(line.data(), static_cast<std::streamsize>(line.size()));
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
    Logger() = default;

    // Set at start-up by whoever composes the program; records written before carry no time.
    std::shared_ptr<SystemInfoCollector> timeSource;
    // The sink has a lock of its own so that swapping it never waits on a file write.
    std::mutex sinkMutex;
    std::shared_ptr<RemoteLogSink> sink;
    std::mutex fileMutex;
    std::filesystem::path filePath;
    std::ofstream stream;
};

// Room for the prefix: seven numbers of at most 11 characters, the level, the month name and
// fourteen separators.
size_t PrefixBound(const DateTime& time, const char* levelText)
{
    return 7 * 11 + std::strlen(levelText) + time.monthName.size() + 14;
}

// Writes the prefix at out, which has room for PrefixBound characters; returns its size.
size_t WritePrefix(char* out, const DateTime& time, const char* levelText)
{
    PrefixWriter writer(out);
    writer.Put('[');
    writer.Number(time.day, 2);
    writer.Put(' ');
    writer.Put(time.monthName.data(), time.monthName.size());
    writer.Put(' ');
    writer.Number(time.hours, 2);
    writer.Put(':');
    writer.Number(time.minutes, 2);
    writer.Put(':');
    writer.Number(time.seconds, 2);
    writer.Put(':');
    writer.Number(time.milliseconds, 3);
    writer.Put(' ');
    writer.Number(time.year, 0);
    writer.Put("] [", 3);
    writer.Put(levelText, std::strlen(levelText));
    writer.Put("] ", 2);
    return static_cast<size_t>(writer.End() - out);
}

} // namespace

std::string FormatLocalPrefix(const DateTime& time, LogLevel level)
{
    const char* const levelText = LevelText(level);
    std::string prefix(PrefixBound(time, levelText), '\0');
    prefix.resize(WritePrefix(prefix.data(), time, levelText));
    return prefix;
}

std::string LogFileName(const DateTime& time)
{
    return std::to_string(time.year) + '_' + std::to_string(time.month) + '_' + std::to_string(time.day) + '_' +
           std::to_string(time.hours) + '_' + std::to_string(time.minutes) + '_' + std::to_string(time.seconds) +
           ".txt";
}

namespace {

// The record goes to the file as text and, when posted, to the collector as remoteText.
bool WriteRecord(std::string_view text, std::string_view remoteText, LogLevel level, bool post)
{
    Logger& logger = Logger::Instance();
    const DateTime time = logger.Now();
    // The line is built on the stack unless it is long, and reaches the file in one write.
    char reserved[1024];
    std::string spilled;
    char* line = reserved;
    const char* const levelText = LevelText(level);
    if (const size_t needed = PrefixBound(time, levelText) + text.size() + 1; needed > sizeof reserved) {
        spilled.resize(needed);
        line = spilled.data();
    }
    const std::string_view prefix(line, WritePrefix(line, time, levelText));
    if (!text.empty()) // an empty view may hold no pointer at all
        std::memcpy(line + prefix.size(), text.data(), text.size());
    line[prefix.size() + text.size()] = '\n';
    // Our own reference keeps the sink alive even if posting is switched off meanwhile.
    const std::shared_ptr<RemoteLogSink> sink = post ? logger.Sink() : nullptr;
    std::string remote;
    if (sink) {
        GlobalSettings& settings = GlobalSettings::Instance();
        remote.reserve(prefix.size() + settings.guid().size() + settings.fingerprint().size() + remoteText.size() + 8);
        remote += prefix;
        remote += '[';
        remote += settings.guid();
        remote += "] [";
        remote += settings.fingerprint();
        remote += "] ";
        remote += remoteText;
    }
    logger.Write(std::string_view(line, prefix.size() + text.size() + 1), sink.get(), remote);
    return true;
}

} // namespace

bool Log(std::string_view text, LogLevel level, bool post)
{
    return WriteRecord(text, text, level, post);
}

bool LogWithRemoteText(std::string_view text, std::string_view remoteText, LogLevel level)
{
    return WriteRecord(text, remoteText, level, true);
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
    // The platform's category says its texts in UTF-8, as every record is.
    record += code.message();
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

void SetLogTimeSource(std::unique_ptr<SystemInfoCollector> source)
{
    Logger::Instance().SetTimeSource(std::move(source));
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
