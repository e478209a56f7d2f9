#include "Body.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <thread>

namespace Veridock::DevServer {

namespace {

constexpr size_t Piece = 64 * 1024;

void Sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Writes the next piece that starts at offset: it ends at the body's end, at the next pause
// offset or at the cut, whichever comes first. False ends the answer and closes the connection.
bool WritePiece(const Body& body, const Fault& fault, size_t offset, httplib::DataSink& sink)
{
    if (fault.cutAfter >= 0 && static_cast<long long>(offset) >= fault.cutAfter)
        return false;
    size_t end = std::min(body.size, offset + Piece);
    if (fault.cutAfter >= 0)
        end = std::min(end, static_cast<size_t>(fault.cutAfter));
    for (const long long pause : fault.pauseAt) {
        if (pause > static_cast<long long>(offset) && static_cast<size_t>(pause) < end)
            end = static_cast<size_t>(pause);
    }
    std::string buffer(end - offset, '\0');
    if (!buffer.empty() && body.read(offset, buffer.data(), buffer.size()) != buffer.size())
        return false;
    if (!buffer.empty() && !sink.write(buffer.data(), buffer.size()))
        return false;
    if (std::find(fault.pauseAt.begin(), fault.pauseAt.end(), static_cast<long long>(end)) != fault.pauseAt.end())
        Sleep(fault.pauseMs);
    return true;
}

} // namespace

Body BodyOfText(std::string text)
{
    auto shared = std::make_shared<const std::string>(std::move(text));
    return Body{shared->size(), [shared](size_t offset, char* out, size_t count) {
                    const size_t n = std::min(count, shared->size() - std::min(offset, shared->size()));
                    std::memcpy(out, shared->data() + offset, n);
                    return n;
                }};
}

std::optional<Body> BodyOfFile(const std::string& path)
{
    auto stream = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!stream->is_open())
        return std::nullopt;
    stream->seekg(0, std::ios::end);
    const auto size = static_cast<size_t>(stream->tellg());
    return Body{size, [stream](size_t offset, char* out, size_t count) {
                    stream->clear();
                    stream->seekg(static_cast<std::streamoff>(offset));
                    stream->read(out, static_cast<std::streamsize>(count));
                    return static_cast<size_t>(stream->gcount());
                }};
}

void Answer(httplib::Response& response, Body body, const std::string& contentType, const std::optional<Fault>& fault)
{
    const Fault plain;
    const Fault& f = fault ? *fault : plain;
    Sleep(f.delayMs);
    if (f.status != 0) {
        response.status = f.status;
        if (!f.location.empty())
            response.set_header("Location", f.location);
        response.set_content("devserver fault " + std::to_string(f.status) + "\n", "text/plain");
        return;
    }
    if (body.size == 0 && f.noLength.empty()) {
        response.set_content("", contentType);
        return;
    }
    if (f.noLength.empty()) {
        response.set_content_provider(
            body.size, contentType,
            [body, f](size_t offset, size_t, httplib::DataSink& sink) { return WritePiece(body, f, offset, sink); });
        return;
    }
    // A close-delimited body ends by dropping the connection; chunked ends with its last chunk.
    const bool closeDelimited = f.noLength == "close";
    auto provider = [body, f, closeDelimited](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size) {
            if (closeDelimited)
                return false;
            sink.done();
            return true;
        }
        return WritePiece(body, f, offset, sink);
    };
    if (!closeDelimited)
        response.set_chunked_content_provider(contentType, provider);
    else
        response.set_content_provider(contentType, provider);
}

} // namespace Veridock::DevServer
