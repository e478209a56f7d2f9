// Automation strings and variants: a BSTR is its text with the length in bytes in the four bytes
// before it and a NUL after it.
#include <oleauto.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

const IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    const size_t characters = std::wcslen(text);
    const size_t bytes = characters * sizeof(OLECHAR);
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(UINT) + bytes + sizeof(OLECHAR)));
    if (!block)
        return nullptr;
    const UINT length = static_cast<UINT>(bytes);
    std::memcpy(block, &length, sizeof length);
    auto* string = reinterpret_cast<OLECHAR*>(block + sizeof(UINT));
    std::memcpy(string, text, bytes);
    string[characters] = L'\0';
    return string;
}

void SysFreeString(BSTR text)
{
    if (text)
        std::free(reinterpret_cast<unsigned char*>(text) - sizeof(UINT));
}

UINT SysStringLen(BSTR text)
{
    if (!text)
        return 0;
    UINT bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof(UINT), sizeof bytes);
    return bytes / sizeof(OLECHAR);
}

void VariantInit(VARIANTARG* variant)
{
    if (variant)
        variant->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* variant)
{
    if (!variant)
        return E_INVALIDARG;
    if (!(variant->vt & VT_BYREF)) {
        if (variant->vt == VT_BSTR)
            SysFreeString(variant->bstrVal);
        else if ((variant->vt == VT_DISPATCH || variant->vt == VT_UNKNOWN) && variant->punkVal)
            variant->punkVal->Release();
    }
    variant->vt = VT_EMPTY;
    return S_OK;
}
