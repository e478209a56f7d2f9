#include "platform/DownloadProgress.h"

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

HRESULT DownloadProgress::OnStartBinding(DWORD, IBinding*)
{
    return E_NOTIMPL;
}

HRESULT DownloadProgress::GetPriority(LONG*)
{
    return E_NOTIMPL;
}

HRESULT DownloadProgress::OnLowResource(DWORD)
{
    return S_OK;
}

// Every call with a known maximum reports, repeats included; the transfer is never aborted here.
HRESULT DownloadProgress::OnProgress(ULONG progress, ULONG maximum, ULONG, LPCWSTR)
{
    if (maximum != 0 && progress_)
        progress_(ProgressPercent(progress, maximum));
    return S_OK;
}

HRESULT DownloadProgress::OnStopBinding(HRESULT, LPCWSTR)
{
    return E_NOTIMPL;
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
