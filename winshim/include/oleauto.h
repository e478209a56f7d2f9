#pragma once
// Automation: length-prefixed strings (BSTR), VARIANT and IDispatch, as the shell's scripting
// objects hand them out. Only early binding is modelled: nothing here has a type library.

#include <unknwn.h>

typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;
typedef unsigned short VARTYPE;
typedef short VARIANT_BOOL;
typedef short SHORT;
typedef LONG DISPID;
typedef DWORD LCID;

enum VARENUM
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_BYREF = 0x4000,
};

struct IDispatch;

typedef struct tagVARIANT
{
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        SHORT iVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        struct tagVARIANT* pvarVal;
        void* byref;
    };
} VARIANT;
typedef VARIANT VARIANTARG;

struct ITypeInfo;
struct tagDISPPARAMS;
struct tagEXCEPINFO;

struct IDispatch : IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                                                    DISPID* ids) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID locale, WORD flags,
                                             struct tagDISPPARAMS* parameters, VARIANT* result,
                                             struct tagEXCEPINFO* exception, UINT* argumentError) = 0;
};

extern const IID IID_IDispatch;

// A copy of the text with its length in bytes before it; NULL for NULL or when memory runs out.
BSTR SysAllocString(const OLECHAR* text);
// Frees a string from SysAllocString; NULL is allowed.
void SysFreeString(BSTR text);
// The characters of the string without its NUL; 0 for NULL.
UINT SysStringLen(BSTR text);
void VariantInit(VARIANTARG* variant);
// Frees what the variant owns (a string, a reference) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANTARG* variant);
