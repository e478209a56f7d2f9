#pragma once

#include "core/CoreTypes.h"

#include <windows.h>

#include <urlmon.h>

#include <optional>
#include <string>

namespace Veridock::Platform {

// The progress sink that URLDownloadToFileW calls while bytes arrive. It lives on the stack of one
// transfer, so it counts no references and never deletes itself. It aborts the binding on a
// redirect to anything but https.
class DownloadProgress final : public IBindStatusCallback
{
public:
    explicit DownloadProgress(Core::ProgressCallback progress) : progress_(std::move(progress)) {}
    virtual ~DownloadProgress()
    {
        if (binding_)
            binding_->Release();
    }
    DownloadProgress(const DownloadProgress&) = delete;
    DownloadProgress& operator=(const DownloadProgress&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE OnStartBinding(DWORD reserved, IBinding* binding) override;
    HRESULT STDMETHODCALLTYPE GetPriority(LONG* priority) override;
    HRESULT STDMETHODCALLTYPE OnLowResource(DWORD reserved) override;
    HRESULT STDMETHODCALLTYPE OnProgress(ULONG progress, ULONG maximum, ULONG statusCode, LPCWSTR statusText) override;
    HRESULT STDMETHODCALLTYPE OnStopBinding(HRESULT result, LPCWSTR error) override;
    HRESULT STDMETHODCALLTYPE GetBindInfo(DWORD* flags, BINDINFO* info) override;
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE OnObjectAvailable(REFIID riid, IUnknown* object) override;

    // The address of the redirect that was refused, if one was.
    const std::optional<std::wstring>& refusedRedirect() const { return refusedRedirect_; }

private:
    Core::ProgressCallback progress_;
    std::optional<std::wstring> refusedRedirect_;
    IBinding* binding_ = nullptr;
};

} // namespace Veridock::Platform
