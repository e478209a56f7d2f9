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

// Storage access modes (IPersistFile::Load).
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L

HRESULT CoCreateGuid(GUID* guid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": returns the characters written with the NUL, 0 when
// the buffer is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR text, int size);
#include <unknwn.h>
