// main of a Windows GUI program built with the product's WinMain: it ends with 0 when the arguments
// of its command line arrive as the test gives them, else with the number of the first that differs.
#include <cstring>

int main(int argc, char** argv)
{
    const char* const expected[] = {"a", "b c", "d\"e", "\\\\server\\share\\"};
    const int count = static_cast<int>(sizeof expected / sizeof expected[0]);
    if (argc != count + 1 || argv[argc] != nullptr)
        return 100 + argc;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(argv[i + 1], expected[i]) != 0)
            return i + 1;
    }
    return 0;
}
