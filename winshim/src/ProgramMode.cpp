// Windows runs a program by its name: an .exe needs no execute permission. A program file that
// arrived without one (a downloaded installer, a copied tool) gets it on its first start, as the
// installer stand-in gives the programs it places.
#include "Internal.h"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace WinShim {

void MakeProgramRunnable(const std::string& program)
{
    const size_t dot = program.rfind('.');
    if (dot == std::string::npos || program.find('/', dot) != std::string::npos)
        return;
    std::string extension = program.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != "exe" && extension != "com")
        return;
    struct stat info
    {
    };
    if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & S_IXUSR))
        return;
    chmod(program.c_str(), info.st_mode | S_IXUSR | S_IXGRP | S_IXOTH);
}

} // namespace WinShim
