// Stands in for the CSP vendor's file-integrity tool on the emulated machine: the same command line,
// the hash in the vendor's text form on the first output line.
#include "GostHash.h"

#ifndef _WIN32
#include "machine/HostPath.h"
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

using namespace Veridock::Tools;

namespace {

const char kUsage[] =
    "usage: cpverify -mk [-alg GR3411|GR3411_2012_256|GR3411_2012_512] [-inverted_halfbytes 0|1] FILE\n"
    "  -mk                   print the hash of FILE\n"
    "  -alg NAME             hash algorithm (default GR3411_2012_256)\n"
    "  -inverted_halfbytes N 1 swaps the two hex digits of every byte; by default GR3411 hashes are\n"
    "                        printed with inverted half-bytes and GR3411_2012 hashes without\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "cpverify: %s\n%s", message.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool make = false;
    GostAlgorithm algorithm = GostAlgorithm::Gr3411_2012_256;
    int inverted = -1;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-mk") {
            make = true;
        } else if (arg == "-alg") {
            if (i + 1 >= argc)
                return Fail("-alg needs a name");
            const auto named = GostAlgorithmFromName(argv[++i]);
            if (!named)
                return Fail(std::string("unknown algorithm ") + argv[i]);
            algorithm = *named;
        } else if (arg == "-inverted_halfbytes") {
            if (i + 1 >= argc || (std::strcmp(argv[i + 1], "0") != 0 && std::strcmp(argv[i + 1], "1") != 0))
                return Fail("-inverted_halfbytes takes 0 or 1");
            inverted = argv[++i][0] - '0';
        } else if (!arg.empty() && arg[0] == '-') {
            return Fail("unknown option " + arg);
        } else if (file) {
            return Fail("one file only");
        } else {
            file = argv[i];
        }
    }
    if (!make || !file)
        return Fail(make ? "no file given" : "nothing to do without -mk");

    const bool swap = inverted < 0 ? InvertsHalfBytesByDefault(algorithm) : inverted == 1;
#ifdef _WIN32
    const auto hash = GostHashOfFile(file, algorithm, swap);
    // The line ends in CR LF already; text mode would make it CR CR LF.
    _setmode(STDOUT_FILENO, _O_BINARY);
#else
    // On the emulated machine the file is named as Windows names it; the tool also runs on the host,
    // where tests compare it with other GOST tools on host files.
    const std::string name(file);
    const bool windows = (name.size() >= 2 && name[1] == ':') || (!name.empty() && name[0] == '\\');
    const auto hash = GostHashOfFile(windows ? WinShim::HostPath(name).string() : name, algorithm, swap);
#endif
    if (!hash)
        return Fail(std::string("cannot read ") + file);
    // One write: the caller reads the pipe once and takes what the first read gives.
    const std::string line = *hash + "\r\n";
    return ::write(STDOUT_FILENO, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}
