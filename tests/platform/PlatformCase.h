#pragma once
// Shared platform cases: one source, built for Linux against winshim and for Windows under Wine.
// Their set-up goes through the Windows API, so both builds prepare the machine the same way.

#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include "support/UnderWine.h"

#include <filesystem>
#include <string>
#include <vector>

// The DER files of tests/fixtures/certs, compiled into the program (veridock_embed_files).
const std::vector<unsigned char>& EmbeddedCertFixture(const std::string& fileName);

namespace Veridock::Test {

inline const std::vector<unsigned char>& CertFixture(const std::string& fileName)
{
    return EmbeddedCertFixture(fileName);
}

// UTF-8 text in the system's ANSI code page, through the system's own converters.
std::string ToAnsi(const std::string& utf8);

// A registry key made for one case and removed with everything below it when the case ends.
class ScratchKey
{
public:
    ScratchKey(HKEY root, std::string path);
    ~ScratchKey();
    ScratchKey(const ScratchKey&) = delete;
    ScratchKey& operator=(const ScratchKey&) = delete;

    const std::string& path() const { return path_; }
    // Values are written as an ANSI program writes them.
    void SetString(const std::string& name, const std::string& utf8) const;
    void SetDword(const std::string& name, DWORD value) const;

private:
    HKEY root_;
    std::string path_;
    HKEY key_ = nullptr;
};

// A folder given by its Windows path, made with its parents, removed with its contents at the end.
class ScratchFolder
{
public:
    explicit ScratchFolder(const std::wstring& windowsPath);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void AddFile(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// A certificate of a system store (through CERT_STORE_PROV_SYSTEM_REGISTRY, which Wine persists too),
// taken away when the case ends; Add puts it there and throws when it cannot.
class StoreEntry
{
public:
    StoreEntry(DWORD location, const char* store, const std::vector<unsigned char>& der);
    ~StoreEntry();
    StoreEntry(const StoreEntry&) = delete;
    StoreEntry& operator=(const StoreEntry&) = delete;

    const StoreEntry& Add() const;
    bool IsThis(PCCERT_CONTEXT context) const;

private:
    HCERTSTORE Open() const;

    DWORD location_;
    const char* store_;
    std::vector<unsigned char> der_;
};

} // namespace Veridock::Test
