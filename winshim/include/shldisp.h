#pragma once
// The shell's automation objects: a folder view's dual interface and the Shell application object.

#include <oleauto.h>

struct IShellFolderViewDual : IDispatch
{
    // The Shell application object of the process that shows the view.
    virtual HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) = 0;
};

struct IShellDispatch : IDispatch
{
};

struct IShellDispatch2 : IShellDispatch
{
    // Carries out verb on file in the shell's own process, as a user's double click there would.
    // S_OK when the shell started it, S_FALSE when it could not.
    virtual HRESULT STDMETHODCALLTYPE ShellExecute(BSTR file, VARIANT arguments, VARIANT directory, VARIANT verb,
                                                   VARIANT show) = 0;
};

extern const IID IID_IShellFolderViewDual;
extern const IID IID_IShellDispatch;
extern const IID IID_IShellDispatch2;
