#include "platform/DownloadProgress.h"

#include "platform/HttpsOnly.h"
#include "platform/ProgressPercent.h"

namespace Veridock::Platform {

HRESULT DownloadProgress::QueryInterface(REFIID, void** object)
{
    if (object)
        *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DownloadProgress::AddRef()
{
    return 1;
}

ULONG DownloadProgress::Release()
{
    return 1;
}

// The binding is kept for the transfer so a refused redirect can end it.
HRESULT DownloadProgress::OnStartBinding(DWORD, IBinding* binding)
{
    if (binding_)
        binding_->Release();
    binding_ = binding;
    if (binding_)
        binding_->AddRef();
    return S_OK;
}

HRESULT DownloadProgress::GetPriority(LONG*)
{
    return E_NOTIMPL;
}

HRESULT DownloadProgress::OnLowResource(DWORD)
{
    return S_OK;
}

// Every call with a known maximum reports, repeats included. A redirect is told before it is
// followed, with the new address as the text: one that leaves https ends the binding there.
HRESULT DownloadProgress::OnProgress(ULONG progress, ULONG maximum, ULONG statusCode, LPCWSTR statusText)
{
    if (statusCode == BINDSTATUS_REDIRECTING) {
        const std::wstring target = statusText ? statusText : L"";
        if (!IsHttpsUrl(target)) {
            refusedRedirect_ = target;
            if (binding_)
                binding_->Abort();
            return E_ABORT;
        }
    }
    if (maximum != 0 && progress_)
        progress_(ProgressPercent(progress, maximum));
    return S_OK;
}

HRESULT DownloadProgress::OnStopBinding(HRESULT, LPCWSTR)
{
    if (binding_)
        binding_->Release();
    binding_ = nullptr;
    return S_OK;
}

HRESULT DownloadProgress::GetBindInfo(DWORD*, BINDINFO*)
{
    return E_NOTIMPL;
}

HRESULT DownloadProgress::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*)
{
    return E_NOTIMPL;
}

HRESULT DownloadProgress::OnObjectAvailable(REFIID, IUnknown*)
{
    return E_NOTIMPL;
}

} // namespace Veridock::Platform
