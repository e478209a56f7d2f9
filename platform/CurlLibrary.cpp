#include "platform/CurlLibrary.h"

#include "core/Endpoints.h"

#include <dlfcn.h>

#include <cstdlib>

namespace Veridock::Platform {

namespace {

// The name libcurl's ABI has had since 2006. Development builds may name another
// (VERIDOCK_CURL_LIBRARY), so a test can show what a machine without it records.
std::string LibraryName()
{
    const char* name = Core::DevelopmentOverridesAllowed() ? std::getenv("VERIDOCK_CURL_LIBRARY") : nullptr;
    return name && *name ? name : "libcurl.so.4";
}

template <typename Function>
void Resolve(void* library, const char* name, Function& function, const std::string& libraryName,
             std::string& failure)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function && failure.empty())
        failure = std::string("no ") + name + " in " + libraryName;
}

CurlLibrary Open()
{
    CurlLibrary curl;
    const std::string name = LibraryName();
    // Never closed: transfers may run on any thread until the process ends.
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        curl.failure = "cannot load " + name + (reason ? std::string(": ") + reason : "");
        return curl;
    }
    Resolve(library, "curl_global_init", curl.global_init, name, curl.failure);
    Resolve(library, "curl_easy_init", curl.easy_init, name, curl.failure);
    Resolve(library, "curl_easy_setopt", curl.easy_setopt, name, curl.failure);
    Resolve(library, "curl_easy_getinfo", curl.easy_getinfo, name, curl.failure);
    Resolve(library, "curl_easy_perform", curl.easy_perform, name, curl.failure);
    Resolve(library, "curl_easy_cleanup", curl.easy_cleanup, name, curl.failure);
    Resolve(library, "curl_easy_strerror", curl.easy_strerror, name, curl.failure);
    Resolve(library, "curl_slist_append", curl.slist_append, name, curl.failure);
    Resolve(library, "curl_slist_free_all", curl.slist_free_all, name, curl.failure);
    if (curl.failure.empty() && curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        curl.failure = "curl_global_init of " + name + " failed";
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
