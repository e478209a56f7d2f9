#pragma once

#include <string>
#include <vector>

namespace MachineTool {

// Each command takes the arguments after its name and returns the exit code; errors go to stderr.
int Init(const std::vector<std::string>& args);
int Reset(const std::vector<std::string>& args);
int Reg(const std::vector<std::string>& args);
int Installed(const std::vector<std::string>& args);
int Install(const std::vector<std::string>& args);
int Path(const std::vector<std::string>& args);
int Certs(const std::vector<std::string>& args);
int CertAdd(const std::vector<std::string>& args);
int CardAdd(const std::vector<std::string>& args);
int Shortcuts(const std::vector<std::string>& args);

} // namespace MachineTool
