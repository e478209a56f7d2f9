// CLSID_ShellLink: IShellLinkW over one ShellLinkFile, IPersistFile writing and reading the .lnk.
#include "ShellLink.h"

#include "Internal.h"

#include "machine/HostPath.h"
#include "machine/MachineFacts.h"
#include "machine/MachineFolder.h"
#include "machine/ShellLinkFile.h"
#include "machine/Utf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace WinShim {

namespace {

const uint64_t unixEpochAsFileTime = 116444736000000000ULL;

uint64_t FileTimeOf(const timespec& time)
{
    return unixEpochAsFileTime + static_cast<uint64_t>(time.tv_sec) * 10000000ULL +
           static_cast<uint64_t>(time.tv_nsec) / 100;
}

// The volume serial number of C:, steady for one machine.
uint32_t DriveSerial()
{
    MachineFacts facts;
    if (!CurrentFacts(facts) || facts.diskSerials.empty())
        return 0;
    uint32_t hash = 2166136261u;
    for (unsigned char c : facts.diskSerials.front())
        hash = (hash ^ c) * 16777619u;
    return hash;
}

HRESULT CopyOut(const std::string& utf8, LPWSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return E_INVALIDARG;
    const std::wstring text = Widen(utf8);
    const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
    std::wmemcpy(buffer, text.data(), count);
    buffer[count] = L'\0';
    return S_OK;
}

bool InvalidNameCharacter(char c)
{
    return static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"|?*", c) != nullptr;
}

HRESULT StatusOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    case ENAMETOOLONG:
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    default:
        return E_FAIL;
    }
}

class ShellLink final : public IShellLinkW, public IPersistFile
{
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IShellLinkW)
            *object = static_cast<IShellLinkW*>(this);
        else if (riid == IID_IPersistFile || riid == IID_IPersist)
            *object = static_cast<IPersistFile*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR file, int size, WIN32_FIND_DATAW*, DWORD) override
    {
        const HRESULT result = CopyOut(link_.target, file, size);
        return FAILED(result) ? result : link_.target.empty() ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR name, int size) override
    {
        return CopyOut(link_.description, name, size);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR name) override { return SetText(link_.description, name); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR directory, int size) override
    {
        return CopyOut(link_.workingDirectory, directory, size);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR directory) override
    {
        return SetText(link_.workingDirectory, directory);
    }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR arguments, int size) override
    {
        return CopyOut(link_.arguments, arguments, size);
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR arguments) override { return SetText(link_.arguments, arguments); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* hotkey) override
    {
        if (!hotkey)
            return E_INVALIDARG;
        *hotkey = link_.hotkey;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD hotkey) override
    {
        link_.hotkey = hotkey;
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override
    {
        if (!show)
            return E_INVALIDARG;
        *show = static_cast<int>(link_.showCommand);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int show) override
    {
        link_.showCommand = static_cast<uint32_t>(show);
        dirty_ = true;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR iconPath, int size, int* index) override
    {
        if (!index)
            return E_INVALIDARG;
        *index = link_.iconIndex;
        return CopyOut(link_.iconLocation, iconPath, size);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR iconPath, int index) override
    {
        const HRESULT result = SetText(link_.iconLocation, iconPath);
        if (SUCCEEDED(result))
            link_.iconIndex = index;
        return result;
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR path, DWORD) override
    {
        return SetText(link_.relativePath, path);
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR file) override;

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_ShellLink;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, DWORD mode) override;
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR fileName, BOOL remember) override;
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName) override
    {
        if (!fileName)
            return E_POINTER;
        const size_t size = (currentFile_.size() + 1) * sizeof(WCHAR);
        *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(size));
        if (!*fileName)
            return E_OUTOFMEMORY;
        std::memcpy(*fileName, currentFile_.c_str(), size);
        return currentFile_.empty() ? S_FALSE : S_OK;
    }

private:
    ~ShellLink() = default;

    HRESULT SetText(std::string& field, LPCWSTR text)
    {
        if (!text)
            return E_INVALIDARG;
        field = Narrow(text);
        dirty_ = true;
        return S_OK;
    }

    std::atomic<ULONG> references_{0};
    ShellLinkFile link_;
    bool dirty_ = false;
    std::wstring currentFile_;
};

HRESULT ShellLink::SetPath(LPCWSTR file)
{
    if (!file)
        return E_INVALIDARG;
    std::wstring path(file);
    // A program path as the registry stores it comes in quotes.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"')
        path = path.substr(1, path.size() - 2);
    if (path.size() >= MAX_PATH || path.find(L'"') != std::wstring::npos)
        return E_INVALIDARG;
    // What was known of the previous target goes with it.
    link_.target = Narrow(path);
    link_.fileAttributes = 0;
    link_.creationTime = link_.accessTime = link_.writeTime = 0;
    link_.fileSize = 0;
    link_.driveSerial = 0;
    dirty_ = true;
    if (path.empty())
        return S_OK;
    link_.driveSerial = DriveSerial();
    struct stat info
    {
    };
    if (stat(HostPath(std::wstring_view(path)).c_str(), &info) == 0) {
        link_.fileAttributes = S_ISDIR(info.st_mode) ? 0x10 : 0x20; // DIRECTORY or ARCHIVE
        link_.creationTime = FileTimeOf(info.st_mtim);
        link_.accessTime = FileTimeOf(info.st_atim);
        link_.writeTime = FileTimeOf(info.st_mtim);
        link_.fileSize = static_cast<uint32_t>(info.st_size);
    }
    return S_OK;
}

HRESULT ShellLink::Load(LPCOLESTR fileName, DWORD)
{
    if (!fileName)
        return E_INVALIDARG;
    std::ifstream in(HostPath(std::wstring_view(fileName)), std::ios::binary);
    if (!in)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ShellLinkFile read;
    std::string error;
    if (!DecodeShellLink(bytes, read, error))
        return E_FAIL;
    link_ = std::move(read);
    currentFile_ = fileName;
    dirty_ = false;
    return S_OK;
}

HRESULT ShellLink::Save(LPCOLESTR fileName, BOOL remember)
{
    const std::wstring name = fileName ? std::wstring(fileName) : currentFile_;
    if (name.empty())
        return E_INVALIDARG;
    const std::filesystem::path host = HostPath(std::wstring_view(name));
    const std::string leaf = host.filename().string();
    if (leaf.empty() || std::any_of(leaf.begin(), leaf.end(), InvalidNameCharacter))
        return HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    const std::string bytes = EncodeShellLink(link_);
    const int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return StatusOfErrno(errno);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = errno;
            close(fd);
            return StatusOfErrno(error);
        }
        written += static_cast<size_t>(count);
    }
    if (close(fd) != 0)
        return E_FAIL;
    if (remember || !fileName) {
        currentFile_ = name;
        dirty_ = false;
    }
    return S_OK;
}

} // namespace

HRESULT CreateShellLink(REFIID riid, void** object)
{
    ShellLink* link = new ShellLink;
    link->AddRef();
    const HRESULT result = link->QueryInterface(riid, object);
    link->Release();
    return result;
}

} // namespace WinShim
