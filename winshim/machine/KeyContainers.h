#pragma once
// Where an emulated machine keeps private keys and the contents of smart cards. Key containers are
// PEM files named after the container, in keys/; a card in reader R is the folder smartcards/R/
// with <THUMBPRINT>.cer for each certificate and <THUMBPRINT>.key for the key beside it.

#include <filesystem>
#include <string>

namespace WinShim {

std::filesystem::path KeyContainerFolder(const std::filesystem::path& machine);
// The file of a key container, or empty when the name could leave the folder.
std::filesystem::path KeyContainerFile(const std::filesystem::path& machine, const std::string& container);

// The folder holding the card contents for a reader, or empty for a name that is not a plain
// folder name (empty, "." or "..", or with a slash).
std::filesystem::path SmartCardFolder(const std::filesystem::path& machine, const std::string& reader);

} // namespace WinShim
