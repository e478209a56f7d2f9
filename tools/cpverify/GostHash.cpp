#include "GostHash.h"

#include "Gost94.h"

#include <gcrypt.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace Veridock::Tools {

namespace {

int GcryptAlgorithm(GostAlgorithm algorithm)
{
    switch (algorithm) {
    case GostAlgorithm::Gr3411:
        return GCRY_MD_GOSTR3411_CP;
    case GostAlgorithm::Gr3411_2012_256:
        return GCRY_MD_STRIBOG256;
    case GostAlgorithm::Gr3411_2012_512:
        return GCRY_MD_STRIBOG512;
    }
    return GCRY_MD_NONE;
}

void InitGcrypt()
{
    // The hashes need no secure memory; the library still wants to be told it is initialised.
    static const bool done = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)done;
}

} // namespace

struct GostHasher::State
{
    // 34.11-94 is our own (faster); the 2012 hashes are libgcrypt's.
    std::unique_ptr<Gost94> gost94;
    gcry_md_hd_t handle = nullptr;
    int algorithm = GCRY_MD_NONE;
};

std::optional<GostAlgorithm> GostAlgorithmFromName(std::string_view name)
{
    if (name == "GR3411")
        return GostAlgorithm::Gr3411;
    if (name == "GR3411_2012_256")
        return GostAlgorithm::Gr3411_2012_256;
    if (name == "GR3411_2012_512")
        return GostAlgorithm::Gr3411_2012_512;
    return std::nullopt;
}

bool InvertsHalfBytesByDefault(GostAlgorithm algorithm)
{
    return algorithm == GostAlgorithm::Gr3411;
}

std::string VendorHex(const unsigned char* digest, size_t size, bool inverted)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        const char high = digits[digest[i] >> 4];
        const char low = digits[digest[i] & 0x0F];
        text += inverted ? low : high;
        text += inverted ? high : low;
    }
    return text;
}

GostHasher::GostHasher(GostAlgorithm algorithm) : state(new State)
{
    if (algorithm == GostAlgorithm::Gr3411) {
        state->gost94 = std::make_unique<Gost94>();
        digestSize = Gost94::kDigestSize;
        return;
    }
    InitGcrypt();
    state->algorithm = GcryptAlgorithm(algorithm);
    digestSize = gcry_md_get_algo_dlen(state->algorithm);
    if (gcry_md_open(&state->handle, state->algorithm, 0) != 0) {
        delete state;
        throw std::runtime_error("gcry_md_open failed");
    }
}

GostHasher::~GostHasher()
{
    if (state->handle)
        gcry_md_close(state->handle);
    delete state;
}

void GostHasher::Write(const void* data, size_t size)
{
    if (state->gost94)
        state->gost94->Write(static_cast<const unsigned char*>(data), size);
    else
        gcry_md_write(state->handle, data, size);
}

std::string GostHasher::Finish(bool inverted)
{
    if (state->gost94) {
        const auto digest = state->gost94->Finish();
        return VendorHex(digest.data(), digest.size(), inverted);
    }
    const unsigned char* digest = gcry_md_read(state->handle, state->algorithm);
    return VendorHex(digest, digestSize, inverted);
}

std::string GostHashOfText(std::string_view data, GostAlgorithm algorithm, bool inverted)
{
    GostHasher hasher(algorithm);
    hasher.Write(data.data(), data.size());
    return hasher.Finish(inverted);
}

std::optional<std::string> GostHashOfFile(const std::string& path, GostAlgorithm algorithm, bool inverted)
{
#ifdef _WIN32
    // Binary: the C runtime's text mode would read CR LF as LF and change the hash.
    const int fd = ::open(path.c_str(), O_RDONLY | O_BINARY);
    if (fd < 0)
        return std::nullopt;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    GostHasher hasher(algorithm);
    constexpr size_t kPiece = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.get(), kPiece);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0)
            break;
        hasher.Write(buffer.get(), static_cast<size_t>(count));
    }
    ::close(fd);
    return hasher.Finish(inverted);
}

} // namespace Veridock::Tools
