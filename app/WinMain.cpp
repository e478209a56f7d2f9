// The Windows GUI entry point: hands the command line to main in the ANSI code page.
#include "AnsiArguments.h"

#include <windows.h>

int main(int argc, char** argv);

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return Veridock::App::CallWithAnsiArguments(GetCommandLineW(), main);
}
