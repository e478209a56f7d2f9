// The download realization outside Windows: libcurl in place of the URL Moniker.
#include "platform/DirectDownloader.h"

#include "core/Endpoints.h"
#include "core/Log.h"
#include "core/TextEncoding.h"
#include "platform/CurlLibrary.h"
#include "platform/HttpsOnly.h"
#include "platform/ProgressPercent.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace Veridock::Platform {

namespace {

const char* const Context = "Veridock::Platform::DirectDownloader::Download";

struct Transfer
{
    CURL* easy = nullptr;
    std::filesystem::path target;
    FILE* file = nullptr;
    bool openFailed = false;
    const Core::ProgressCallback* progress = nullptr;
    curl_off_t lastNow = -1;
    curl_off_t lastTotal = -1;
    std::string extraCaFile;
    bool extraCaFailed = false;
};

// The target is opened on the first bytes of the body, as the URL Moniker writes it only once the
// server answers: an HTTP error leaves an earlier file of the same name untouched.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (!transfer->file) {
        transfer->file = std::fopen(transfer->target.c_str(), "wb");
        if (!transfer->file) {
            transfer->openFailed = true;
            return 0;
        }
    }
    return std::fwrite(data, size, count, transfer->file);
}

// libcurl calls this many times a second while it waits; a report goes out only when bytes
// arrived (or the length became known), so the receiver is not flooded with repeats.
int ReportProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* transfer = static_cast<Transfer*>(user);
    if (total <= 0 || !*transfer->progress || (now == transfer->lastNow && total == transfer->lastTotal))
        return 0;
    // The body of a redirect is read and thrown away; counting it would show 100 and then start
    // again from 0. Only the final answer's bytes are the file's.
    long status = 0;
    Curl().easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400)
        return 0;
    transfer->lastNow = now;
    transfer->lastTotal = total;
    (*transfer->progress)(ProgressPercent(static_cast<uint64_t>(now), static_cast<uint64_t>(total)));
    return 0;
}

// Adds the extra authority to the store that already holds the system's ones, so both are trusted.
CURLcode AddExtraAuthority(CURL*, void* sslContext, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store && X509_STORE_load_file(store, transfer->extraCaFile.c_str()) == 1)
        return CURLE_OK;
    transfer->extraCaFailed = true;
    return CURLE_SSL_CACERT_BADFILE;
}

// The bundle of trusted authorities is parsed whole for every transfer, a tenth of a second of
// work here, while the hashed folder of the same authorities is only read for the ones a server's
// chain names. Where libcurl knows such a folder, it is used alone.
void PreferAuthorityFolder(CURL* easy)
{
    char* folder = nullptr;
    std::error_code error;
    if (Curl().easy_getinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder &&
        std::filesystem::is_directory(folder, error))
        Curl().easy_setopt(easy, CURLOPT_CAINFO, nullptr);
}

struct EasyDeleter
{
    void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};

} // namespace

int DirectDownloader::Download(const std::string& url, const std::wstring& target,
                               const Core::ProgressCallback& progress)
{
    const CurlLibrary& curl = Curl();
    if (!curl.failure.empty()) {
        Core::LogFailure(Context, ("URLDownloadToFileW: " + curl.failure).c_str());
        return 1;
    }

    // The same refusal as on Windows, before anything goes out; curl's own scheme restriction
    // below still covers every redirect.
    if (!IsHttpsUrl(url)) {
        Core::LogFailure(Context, ("URLDownloadToFileW: " + NotHttpsReason(url)).c_str());
        return 1;
    }

    Transfer transfer;
    transfer.target = Core::WideToPath(target);
    transfer.progress = &progress;
    transfer.extraCaFile = Core::ExtraCaFile();

    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
    char error[CURL_ERROR_SIZE] = {};
    CURLcode code = CURLE_FAILED_INIT;
    if (easy) {
        // Ask any proxy on the way for a fresh copy as well: nothing here keeps a cache of its own.
        std::unique_ptr<curl_slist, ListDeleter> headers(
            curl.slist_append(curl.slist_append(nullptr, "Cache-Control: no-cache"), "Pragma: no-cache"));
        CURL* e = easy.get();
        transfer.easy = e;
        curl.easy_setopt(e, CURLOPT_ERRORBUFFER, error);
        // Installers fetched here run elevated and root certificates come the same way: https only,
        // for the first request and for every redirect, so nothing is ever read in clear or from
        // another scheme (file:, dict:, ...). A libcurl that cannot restrict the schemes is not used.
        code = curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
        if (code == CURLE_OK)
            code = curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl.easy_setopt(e, CURLOPT_URL, url.c_str());
        curl.easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
        curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl.easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
        curl.easy_setopt(e, CURLOPT_FAILONERROR, 1L);
        curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        PreferAuthorityFolder(e);
        curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, WriteBody);
        curl.easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
        curl.easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl.easy_setopt(e, CURLOPT_XFERINFOFUNCTION, ReportProgress);
        curl.easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
        if (!transfer.extraCaFile.empty()) {
            curl.easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, AddExtraAuthority);
            curl.easy_setopt(e, CURLOPT_SSL_CTX_DATA, &transfer);
        }
        if (code == CURLE_OK)
            code = curl.easy_perform(e);
    }

    // A body of no bytes never reached WriteBody; the file still has to exist afterwards.
    if (code == CURLE_OK && !transfer.file) {
        transfer.file = std::fopen(transfer.target.c_str(), "wb");
        if (!transfer.file)
            transfer.openFailed = true;
    }
    const bool closed = !transfer.file || std::fclose(transfer.file) == 0;
    if (code == CURLE_OK && closed && !transfer.openFailed)
        return 0;

    std::string text;
    if (transfer.extraCaFailed)
        text = "no certificate authority in \"" + transfer.extraCaFile + "\" (VERIDOCK_CA_FILE)";
    else if (transfer.openFailed)
        text = "cannot write \"" + Core::PathToUtf8(transfer.target) + "\"";
    else if (code != CURLE_OK)
        text = error[0] ? error : curl.easy_strerror(code);
    else
        text = "cannot finish writing \"" + Core::PathToUtf8(transfer.target) + "\"";
    // The record keeps the form the Windows realization writes, so readers of the collected logs
    // see one shape of failure whatever client did the transfer; only the reason is curl's.
    Core::LogFailure(Context, ("URLDownloadToFileW: " + text).c_str());
    return 1;
}

// libcurl keeps no cache between transfers, so there is nothing to remove.
int DirectDownloader::ClearUrlCache(const std::string&)
{
    return 0;
}

} // namespace Veridock::Platform
