#pragma once
// GUIDs.

#include <windows.h>

typedef struct _GUID
{
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
typedef const GUID& REFGUID;
typedef WCHAR* LPOLESTR;

HRESULT CoCreateGuid(GUID* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": returns the characters written with the NUL, 0 when
// the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
#include <unknwn.h>
