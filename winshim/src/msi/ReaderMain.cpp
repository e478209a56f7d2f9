// The package reader: the one process that hands a Windows Installer package to libmsi and its
// cabinets to libgcab. A damaged package can crash those libraries; here that ends this helper,
// which the installer answers as a damaged package, and never the program that installs.
//   veridock-msi-reader read PACKAGE                     the tables the installer applies
//   veridock-msi-reader extract PACKAGE CABINET FOLDER   the cabinet's files, named by File key
// Either answers one JSON reply on its standard output (see PackageReply.h) and exits with 0.
#include "PackageData.h"
#include "PackageReply.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace WinShim::Msi;
    const std::string command = argc > 1 ? argv[1] : "";
    std::string reply;
    if (command == "read" && argc == 3) {
        PackageData data;
        std::string error;
        const ReadResult result = ReadPackage(argv[2], data, error);
        reply = result == ReadResult::Ok ? PackageReply(data) : RefusalReply(result, error);
    } else if (command == "extract" && argc == 5) {
        std::string error;
        const bool extracted = ExtractCabinet(argv[2], argv[3], argv[4], error);
        reply = ExtractionReply(extracted, error);
    } else {
        std::fprintf(stderr, "usage: %s read PACKAGE | extract PACKAGE CABINET FOLDER\n", argv[0]);
        return 2;
    }
    std::fwrite(reply.data(), 1, reply.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
