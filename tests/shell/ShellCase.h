#pragma once
// Shell and process cases shared by both builds: one source, built for Linux against winshim (each
// program on an emulated machine of its own) and for Windows, run under Wine. Their set-up goes
// through the Windows API: folders from SHGetFolderPathW, registry values with the registry calls,
// programs started with CreateProcess.

#include <windows.h>

#include <gtest/gtest.h>

#include "support/UnderWine.h"

#include <filesystem>
#include <string>

namespace Veridock::Test {

// The file behind a Windows path, for the test's own reading and writing of files.
std::filesystem::path FileOf(const std::wstring& windowsPath);

// A folder of this program's own below the user's local application data (a Windows path), made
// empty on first use.
std::wstring CaseFolder();

// Copies the case program (case_child, built beside the tests) to windowsPath.
void PlaceCaseProgram(const std::wstring& windowsPath);

// The text of a file once it has some, waiting up to the given seconds; empty if it has none by then.
std::string WaitForText(const std::wstring& windowsPath, int seconds);

std::wstring Widen(const std::string& utf8);
// A wide text in the ANSI code page, as the ANSI functions take it.
std::string ToAnsi(const std::wstring& wide);

} // namespace Veridock::Test
