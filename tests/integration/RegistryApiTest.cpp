// The registry functions behave as Windows documents them, on an emulated machine.
#include "TestMachine.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Veridock::Test::TestMachine;

// The machine's ANSI form of a UTF-8 text, as the ANSI functions take it.
std::string Ansi(const std::string& utf8)
{
    const std::wstring wide = [&] {
        std::wstring out(utf8.size(), L'\0');
        out.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                                           out.data(), static_cast<int>(out.size()))));
        return out;
    }();
    std::string out(wide.size() * 4, '\0');
    out.resize(static_cast<size_t>(WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                                       out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

class RegistryApi : public testing::Test
{
protected:
    HKEY Create(HKEY root, const char* path)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyA(root, path, &key), ERROR_SUCCESS) << path;
        keys.push_back(key);
        return key;
    }

    void SetText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ)
    {
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
    }

    std::vector<std::string> SubKeys(HKEY key)
    {
        std::vector<std::string> names;
        for (DWORD index = 0;; ++index) {
            char name[256];
            DWORD length = sizeof name;
            const LSTATUS status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(status, ERROR_SUCCESS);
            if (status != ERROR_SUCCESS)
                break;
            names.emplace_back(name, length);
        }
        return names;
    }

    void TearDown() override
    {
        for (HKEY key : keys)
            RegCloseKey(key);
    }

    TestMachine machine;
    std::vector<HKEY> keys;
};

TEST_F(RegistryApi, NamesMatchWithoutRegardToCaseAndKeepTheirCase)
{
    HKEY created = Create(HKEY_LOCAL_MACHINE, Ansi("SOFTWARE\\Veridock\\MixedCase Ключ").c_str());
    SetText(created, "ValueName", "data");

    HKEY opened = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, Ansi("software\\VERIDOCK\\mixedcase ключ").c_str(), 0, KEY_READ, &opened),
        ERROR_SUCCESS);
    keys.push_back(opened);
    char data[16] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(RegGetValueA(opened, "", "VALUENAME", RRF_RT_REG_SZ, nullptr, data, &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, "data");

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\veridock", 0, KEY_READ, &parent), ERROR_SUCCESS);
    keys.push_back(parent);
    EXPECT_EQ(SubKeys(parent), std::vector<std::string>{Ansi("MixedCase Ключ")});

    // Creating it again in another case opens the same key instead of adding one.
    Create(HKEY_LOCAL_MACHINE, Ansi("SOFTWARE\\VERIDOCK\\MIXEDCASE КЛЮЧ").c_str());
    EXPECT_EQ(SubKeys(parent).size(), 1u);
}

TEST_F(RegistryApi, SubKeysEnumerateInCaseInsensitiveOrder)
{
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Order");
    for (const char* name : {"gamma", "Beta", "alpha", "Delta", "яблоко", "Арбуз", "_under", "10", "9"})
        Create(parent, Ansi(name).c_str());
    // Windows compares the upper-case forms, so "_" (after "Z") follows the letters.
    EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"10", "9", "alpha", "Beta", "Delta", "gamma", "_under",
                                                         Ansi("Арбуз"), Ansi("яблоко")}));
    DWORD count = 0;
    DWORD longest = 0;
    ASSERT_EQ(RegQueryInfoKeyA(parent, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(count, 9u);
    EXPECT_EQ(longest, 6u) << "characters, not bytes";
}

TEST_F(RegistryApi, EnumerationNeedsRoomForTheNul)
{
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Names");
    Create(parent, "abcd");
    char name[4];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(parent, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    char wide[5];
    length = sizeof wide;
    EXPECT_EQ(RegEnumKeyExA(parent, 0, wide, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(RegEnumKeyExA(parent, 1, wide, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryApi, GetValueRestrictsTypesAndReportsSizes)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Types");
    const DWORD number = 42;
    ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
              ERROR_SUCCESS);
    SetText(key, "Text", "hello");
    // Stored without its NUL: the ANSI reader still hands out a terminated string.
    ASSERT_EQ(RegSetValueExA(key, "Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);

    struct Case
    {
        const char* name;
        DWORD flags;
        LSTATUS status;
        DWORD type;
        DWORD size;
    };
    const Case cases[] = {
        {"Number", RRF_RT_REG_DWORD, ERROR_SUCCESS, REG_DWORD, 4},
        {"Number", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, 4},
        {"Number", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0, 64},
        {"Text", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, 6},
        {"Text", RRF_RT_REG_MULTI_SZ, ERROR_UNSUPPORTED_TYPE, 0, 64},
        {"Text", RRF_RT_ANY, ERROR_SUCCESS, REG_SZ, 6},
        {"Bare", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, 4},
        {"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0, 64},
        {"Text", 0, ERROR_INVALID_PARAMETER, 0, 64},
    };
    for (const Case& c : cases) {
        char data[64] = {};
        DWORD type = 0;
        DWORD size = sizeof data;
        EXPECT_EQ(RegGetValueA(key, "", c.name, c.flags, &type, data, &size), c.status) << c.name << " " << c.flags;
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
    // Without a buffer the call only reports the size.
    DWORD size = 0;
    EXPECT_EQ(RegGetValueA(key, "", "Text", RRF_RT_REG_SZ, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Absent", "Text", RRF_RT_ANY, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApi, ValueAboveTheBufferFailsWithMoreData)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sizes");
    const std::vector<BYTE> fits(16383, 0x5A);
    const std::vector<BYTE> above(16384, 0x5A);
    ASSERT_EQ(RegSetValueExA(key, "Fits", 0, REG_BINARY, fits.data(), 16383), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Above", 0, REG_BINARY, above.data(), 16384), ERROR_SUCCESS);
    std::vector<BYTE> buffer(16383);
    DWORD size = 16383;
    EXPECT_EQ(RegGetValueA(key, "", "Fits", RRF_RT_REG_BINARY, nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 16383u);
    size = 16383;
    EXPECT_EQ(RegGetValueA(key, "", "Above", RRF_RT_REG_BINARY, nullptr, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 16384u);
}

TEST_F(RegistryApi, ExpandableStringsExpandUnlessAskedNotTo)
{
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Expand");
    SetText(key, "Path", "%SystemRoot%\\System32;%NoSuchVariable%", REG_EXPAND_SZ);
    char data[128] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    ASSERT_EQ(RegGetValueA(key, "", "Path", RRF_RT_REG_SZ, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(data, "C:\\Windows\\System32;%NoSuchVariable%");
    size = sizeof data;
    ASSERT_EQ(RegGetValueA(key, "", "Path", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    EXPECT_STREQ(data, "%SystemRoot%\\System32;%NoSuchVariable%");
    size = sizeof data;
    EXPECT_EQ(RegGetValueA(key, "", "Path", RRF_RT_REG_EXPAND_SZ, &type, data, &size), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryApi, AccessRightsAndElevationAreEnforced)
{
    Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Guarded");
    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Guarded", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    keys.push_back(readOnly);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(readOnly, "X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
    HKEY writeOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Guarded", 0, KEY_SET_VALUE, &writeOnly), ERROR_SUCCESS);
    keys.push_back(writeOnly);
    char name[32];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(writeOnly, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234))), ERROR_INVALID_HANDLE);
}

TEST(RegistryElevation, WithoutElevationTheMachineHiveIsReadOnly)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    facts.elevated = false;
    TestMachine machine(facts);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\NewVendor", &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", 0, KEY_SET_VALUE, &key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\NewVendor", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST_F(RegistryApi, KeyDeletedUnderAnOpenHandle)
{
    HKEY doomed = Create(HKEY_CURRENT_USER, "Software\\Doomed\\Inner");
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Doomed"), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegGetValueA(doomed, "", "X", RRF_RT_ANY, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Doomed", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApi, PathsMayNotStartWithABackslash)
{
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "\\Software\\X", &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, std::string(256, 'k').c_str(), &key), ERROR_INVALID_PARAMETER);
}

} // namespace

namespace {

// Only the machine's variables count, matched in any case; the host's environment never leaks in.
TEST_F(RegistryApi, ExpandableStringsTakeTheMachinesEnvironmentInAnyCase)
{
    ::setenv("VERIDOCK_HOST_ONLY", "/etc", 1);
    ::setenv("LOCALAPPDATA", "/host/local", 1);
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\ExpandMachine");
    SetText(key, "Path", "%programfiles%|%LOCALAPPDATA%|%ProgramData%|%temp%|%Windir%|%HOME%|%VERIDOCK_HOST_ONLY%",
            REG_EXPAND_SZ);
    ::unsetenv("VERIDOCK_HOST_ONLY");
    ::unsetenv("LOCALAPPDATA");
    char data[512] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    ASSERT_EQ(RegGetValueA(key, "", "Path", RRF_RT_REG_SZ, &type, data, &size), ERROR_SUCCESS);
    EXPECT_STREQ(data, "C:\\Program Files|C:\\Users\\ivan\\AppData\\Local|C:\\ProgramData|"
                       "C:\\Users\\ivan\\AppData\\Local\\Temp|C:\\Windows|%HOME%|%VERIDOCK_HOST_ONLY%");
}

// A Russian Windows speaks 1251 to the ANSI functions: one byte a letter, so 128 Cyrillic letters
// fit the 255 bytes a key name may take, and the names and strings come back as they went in.
TEST_F(RegistryApi, AnsiFunctionsSpeakTheMachinesCodePage)
{
    std::string letters;
    for (int i = 0; i < 128; ++i)
        letters += "Ж";
    const std::string name = Ansi(letters);
    ASSERT_EQ(name.size(), 128u) << "one byte a letter in 1251";
    EXPECT_EQ(static_cast<unsigned char>(name[0]), 0xC6u);
    HKEY parent = Create(HKEY_CURRENT_USER, "Software\\Ansi");
    HKEY key = Create(parent, name.c_str());
    EXPECT_EQ(SubKeys(parent), std::vector<std::string>{name});

    const std::string value = Ansi("Привет, мир");
    SetText(key, Ansi("Имя").c_str(), value);
    char data[64] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    ASSERT_EQ(RegGetValueA(key, "", Ansi("имя").c_str(), RRF_RT_REG_SZ, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(data), value);
    EXPECT_EQ(size, value.size() + 1);
    char valueName[16] = {};
    DWORD valueNameLength = sizeof valueName;
    ASSERT_EQ(RegEnumValueA(key, 0, valueName, &valueNameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::string(valueName, valueNameLength), Ansi("Имя"));
}

TEST(AnsiCodePage, IsTheMachinesAndMarksWhatItCannotHold)
{
    WinShim::MachineFacts facts = TestMachine::DefaultFacts();
    {
        TestMachine machine(facts);
        EXPECT_EQ(GetACP(), 1251u);
    }
    facts.ansiCodePage = 1252;
    TestMachine machine(facts);
    EXPECT_EQ(GetACP(), 1252u);
    const wchar_t text[] = L"Caf\u00e9 \u0416";
    char out[16] = {};
    BOOL usedDefault = FALSE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 6, out, sizeof out, nullptr, &usedDefault), 6);
    EXPECT_EQ(std::string(out, 6), "Caf\xe9 ?");
    EXPECT_TRUE(usedDefault);
    wchar_t back[8] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xe9\x80", 2, back, 8), 2);
    EXPECT_EQ(back[0], L'\u00e9');
    EXPECT_EQ(back[1], L'\u20ac');
}

} // namespace
