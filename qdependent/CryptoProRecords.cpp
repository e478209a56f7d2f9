// The request and reply records of the CSP download. The request record is a fixed picture of the
// vendor's form post with the user's values in it (in the local log only); the post actually sent
// has Qt's own boundary.
#include "qdependent/CryptoProDownloader.h"

#include "qdependent/VendorSite.h"

#include "core/Log.h"

#include <QNetworkReply>

namespace Veridock::QDependent {

namespace {

constexpr const char* kBoundary = "------WebKitFormBoundary7MA4YWxkTrZu0gW";

std::string Part(const char* name, const std::string& value)
{
    return std::string(kBoundary) + "\nContent-Disposition: form-data; name=\"" + name + "\"\n\n" + value + "\n";
}

std::string RequestRecord(const std::string& productName, const Core::CspUser& user)
{
    std::string text = "OnCryptoProRequest";
    text += ":\nPOST /products/downloads/log HTTP/1.1\nHost: ";
    text += VendorSiteHost().toStdString();
    text += "\nContent-Type: multipart/form-data; \nboundary=----WebKitFormBoundary7MA4YWxkTrZu0gW\n\n";
    text += Part("product", productName);
    text += Part("username", user.fullName);
    text += Part("company", user.company);
    text += Part("email", user.email);
    text += std::string(kBoundary) + "--\n";
    return text;
}

} // namespace

// The user's name, company and e-mail stay in the local log; the collector sees the form's shape.
void CryptoProDownloader::OnCryptoProRequest(const Core::CspUser& user, const std::string& productName)
{
    const Core::CspUser withheld{"(withheld)", "(withheld)", "(withheld)"};
    Core::LogWithRemoteText(RequestRecord(productName, user), RequestRecord(productName, withheld),
                            Core::LogLevel::Trace);
}

void CryptoProDownloader::OnCryptoProResponse(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    std::string text = "OnCryptoProResponse";
    text += ":\nHttpCode: ";
    text += status.isValid() ? std::to_string(status.toInt()) : std::string("unable");
    for (const auto& [name, value] : reply->rawHeaderPairs())
        text += "\n" + name.toStdString() + ": " + value.toStdString();
    Core::Log(text, Core::LogLevel::Trace, true);
}

} // namespace Veridock::QDependent
