#pragma once
// IServiceProvider: an object hands out services of the object that hosts it.

#include <unknwn.h>

#ifndef SVC_E_UNKNOWNSERVICE
#define SVC_E_UNKNOWNSERVICE ((HRESULT)0x80004001L) // documented as E_NOTIMPL's value
#endif

struct IServiceProvider : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** object) = 0;
};

extern const IID IID_IServiceProvider;
