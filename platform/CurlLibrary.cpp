#include "platform/CurlLibrary.h"

#include <dlfcn.h>

namespace Veridock::Platform {

namespace {

// The name libcurl's ABI has had since 2006.
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
void Resolve(void* library, const char* name, Function& function, std::string& failure)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && failure.empty())
        failure = std::string("no ") + name + " in " + kLibraryName;
}

CurlLibrary Open()
{
    CurlLibrary curl;
    // Never closed: transfers may run on any thread until the process ends.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        curl.failure = std::string("cannot load ") + kLibraryName + (reason ? std::string(": ") + reason : "");
        return curl;
    }
    Resolve(library, "curl_global_init", curl.global_init, curl.failure);
    Resolve(library, "curl_easy_init", curl.easy_init, curl.failure);
    Resolve(library, "curl_easy_setopt", curl.easy_setopt, curl.failure);
    Resolve(library, "curl_easy_getinfo", curl.easy_getinfo, curl.failure);
    Resolve(library, "curl_easy_perform", curl.easy_perform, curl.failure);
    Resolve(library, "curl_easy_cleanup", curl.easy_cleanup, curl.failure);
    Resolve(library, "curl_easy_strerror", curl.easy_strerror, curl.failure);
    Resolve(library, "curl_slist_append", curl.slist_append, curl.failure);
    Resolve(library, "curl_slist_free_all", curl.slist_free_all, curl.failure);
    if (curl.failure.empty() && curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        curl.failure = std::string("curl_global_init of ") + kLibraryName + " failed";
    return curl;
}

} // namespace

const CurlLibrary& Curl()
{
    // Initialised by the first caller; libcurl's global set-up is not safe to run twice at once.
    static const CurlLibrary curl = Open();
    return curl;
}

} // namespace Veridock::Platform
