#pragma once
// What the libFuzzer targets share: inputs that the code under test reads from a file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Veridock::Fuzz {

// A file of this process's own (made once, under the temporary folder) with the given suffix.
const std::string& InputFile(const char* suffix);
// Replaces the file's content with the input's bytes; aborts if it cannot.
void WriteInput(const std::string& path, const uint8_t* data, size_t size);
// A folder of this process's own, made once.
const std::string& WorkFolder();

} // namespace Veridock::Fuzz
