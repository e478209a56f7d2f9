#pragma once
// The Windows entry's hand-over to main, without Qt so that the Windows build and its tests have it.

namespace Veridock::App {

using EntryFunction = int (*)(int argc, char** argv);

// Splits the wide command line as the shell does (CommandLineToArgvW), converts each argument to the
// ANSI code page and calls entry with them and a terminating null entry; entry's result is returned.
// -1 when the command line cannot be split.
int CallWithAnsiArguments(const wchar_t* commandLine, EntryFunction entry);

} // namespace Veridock::App
