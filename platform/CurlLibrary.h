#pragma once

#include <curl/curl.h>

#include <string>

namespace Veridock::Platform {

// libcurl, opened on the first download rather than linked: a linked libcurl brings its TLS, LDAP,
// Kerberos and SSH libraries into every start of the program, and their loading and set-up was an
// eighth of the start-up, while most runs download nothing before the user's first click.
struct CurlLibrary
{
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    // Why the library or one of its functions could not be had; empty when all are there.
    std::string failure;
};

// The library, opened and initialised once for the process; check failure before use.
const CurlLibrary& Curl();

} // namespace Veridock::Platform
