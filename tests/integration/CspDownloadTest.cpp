// The CSP download end to end: the real form on this (the user-interface) thread driven by keys and
// clicks, Download on a worker thread, the devserver's vendor service over TLS, the verifier as a
// real child process and the root store of an emulated machine.
#include "TestMachine.h"

#include "ui/WindowClose.h"

#include "support/DevServerProcess.h"
#include "support/LogCapture.h"
#include "support/PackageServices.h"
#include "support/RecordingSink.h"
#include "support/TempDir.h"
#include "support/TestPackage.h"

#include "branch/CryptoProForm.h"
#include "branch/WindowQuestions.h"
#include "platform/CryptoProDownloader.h"
#include "qdependent/CryptoProDownloader.h"
#include "qdependent/Json.h"
#include "qdependent/TlsTrust.h"
#include "resources/Resources.h"

#include "core/GlobalSettings.h"
#include "core/Log.h"
#include "core/RunOutcome.h"

#include "GostHash.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <windows.h>
// wincrypt.h builds on the types of windows.h.
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace Veridock;
using namespace std::chrono_literals;
using Branch::CryptoProForm;
using QDependent::CspDownloadRequest;
using QDependent::CspDownloadResult;
namespace fs = std::filesystem;

namespace {

enum class UserAction
{
    Fill,    // types the three fields, ticks the consent box, presses continue
    Close,   // closes the window from the window system
    Partial, // the form reports a user with an empty company
};

const QString kFullName = QStringLiteral("Иванов Иван Иванович");
const QString kEmail = QStringLiteral("ivanov@example.org");
const QString kCompany = QStringLiteral("ООО «Ромашка»");

std::string Distribution(size_t size, unsigned seed = 7)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 16);
    }
    return bytes;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Type(QLineEdit* edit, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

CryptoProForm* WaitForForm()
{
    for (int i = 0; i < 1000; ++i) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<CryptoProForm*>(widget);
            if (form && form->isVisible())
                return form;
        }
        QTest::qWait(10);
    }
    return nullptr;
}

void Act(CryptoProForm* form, UserAction action)
{
    switch (action) {
    case UserAction::Fill: {
        Type(form->findChild<QLineEdit*>(QStringLiteral("fullNameLineEdit")), kFullName);
        Type(form->findChild<QLineEdit*>(QStringLiteral("emailLineEdit")), kEmail);
        Type(form->findChild<QLineEdit*>(QStringLiteral("companyLineEdit")), kCompany);
        QTest::mouseClick(form->findChild<QCheckBox*>(QStringLiteral("licenseCheckBox")), Qt::LeftButton);
        auto* button = form->findChild<QPushButton*>(QStringLiteral("continueButton"));
        ASSERT_TRUE(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case UserAction::Close:
        EXPECT_TRUE(Veridock::Test::CloseFromWindowSystem(*form));
        break;
    case UserAction::Partial:
        emit form->UserEntered(CryptoProForm::User{kFullName.toStdString(), "", kEmail.toStdString()});
        break;
    }
}

// Keeps this thread's event loop going until the future is ready.
template <typename T> T AwaitWhileServing(std::future<T>& future)
{
    for (int i = 0; i < 6000 && future.wait_for(0ms) != std::future_status::ready; ++i)
        QTest::qWait(10);
    if (future.wait_for(0ms) != std::future_status::ready)
        ADD_FAILURE() << "the download did not end";
    return future.get();
}

// How many copies of the encoded certificate a system store holds; -1 when it cannot be opened.
int CopiesInStore(DWORD location, const QByteArray& encoded)
{
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location | CERT_STORE_READONLY_FLAG, L"ROOT");
    if (!store)
        return -1;
    int copies = 0;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c; c = CertEnumCertificatesInStore(store, c)) {
        if (QByteArray(reinterpret_cast<const char*>(c->pbCertEncoded), static_cast<int>(c->cbCertEncoded)) == encoded)
            ++copies;
    }
    CertCloseStore(store, 0);
    return copies;
}

QByteArray ResourceBytes(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

size_t CountContaining(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                             [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

} // namespace

class CspDownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        machine = new Veridock::Test::TestMachine();
        // Distributions of several megabytes are uploaded to the server's control endpoint.
        server = new Veridock::Test::DevServerProcess(
            {"--config", (Veridock::Test::SourceDir() / "tests/fixtures/config/devserver-config.json").string(),
             "--max-body", std::to_string(64 * 1024 * 1024)});
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        ASSERT_TRUE(QDependent::TrustExtraCertificateAuthority());
        Resources::Init();
        log = new Veridock::Test::LogCapture();
        home = new Veridock::Test::TempDir();
        // A user whose name has a space: the data folder and everything in it carry one too.
        dataFolder = machine->DriveC() / "Users" / "Ivan Petrov" / "AppData" / "Roaming" / "Veridock";
        fs::create_directories(dataFolder / "Downloads");
        Core::GlobalSettings::Instance().dataFolder() = dataFolder;
        Core::GlobalSettings::Instance().downloadsFolder() = dataFolder / "Downloads";
    }
    static void TearDownTestSuite()
    {
        delete home;
        delete log;
        delete server;
        delete machine;
    }
    void SetUp() override
    {
        auto client = server->Client();
        client->Delete("/devserver/vendor");
        client->Delete("/devserver/faults");
        client->Delete("/devserver/hits");
        SetDistribution(Distribution(300 * 1024));
        fs::remove(Target());
        progress.clear();
        log->NewLines();
    }

    static fs::path Target() { return dataFolder / "Downloads" / "csp-setup.exe"; }

    void SetDistribution(const std::string& body)
    {
        distribution = body;
        auto result = server->Client()->Put("/devserver/vendor/distribution", body, "application/octet-stream");
        ASSERT_TRUE(result && result->status == 204);
    }
    void Switch(const std::string& query)
    {
        auto result = server->Client()->Put(("/devserver/vendor/switches?" + query).c_str(), "", "text/plain");
        ASSERT_TRUE(result && result->status == 204) << query;
    }
    void Fault(const std::string& query)
    {
        auto result = server->Client()->Put(("/devserver/faults?path=/vendor/csp&" + query).c_str(), "", "text/plain");
        ASSERT_TRUE(result && result->status == 204) << query;
    }
    QJsonArray Posts()
    {
        auto result = server->Client()->Get("/devserver/vendor/posts");
        return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body)).array() : QJsonArray();
    }
    long long Hits()
    {
        auto result = server->Client()->Get("/devserver/hits?path=/vendor/csp");
        return result ? std::stoll(result->body) : -1;
    }

    CspDownloadRequest Request()
    {
        CspDownloadRequest request;
        request.httpMethod = "POST";
        request.httpUrl = server->baseUrl() + "/vendor/csp";
        request.productName = "csp";
        request.targetPath = Target();
        request.onProgress = [this](int percent) { progress.push_back(percent); };
        request.questions = &questions;
        return request;
    }

    CspDownloadResult Run(UserAction action, Platform::CryptoProDownloader* downloader = nullptr)
    {
        Platform::CryptoProDownloader own;
        Platform::CryptoProDownloader& d = downloader ? *downloader : own;
        const CspDownloadRequest request = Request();
        std::future<CspDownloadResult> done = std::async(std::launch::async, [&] { return d.Download(request); });
        CryptoProForm* form = WaitForForm();
        EXPECT_NE(form, nullptr) << "no form was shown";
        QPointer<CryptoProForm> watched(form);
        if (form) {
            EXPECT_EQ(form->parentWidget(), nullptr);
            EXPECT_EQ(form->windowFlags() & (Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                             Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
                      Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
            Act(form, action);
        }
        CspDownloadResult result = AwaitWhileServing(done);
        // Answered: the form is hidden and goes away once the event loop has had its turn.
        for (int i = 0; i < 500 && !watched.isNull(); ++i)
            QTest::qWait(10);
        EXPECT_TRUE(watched.isNull()) << "the answered form is deleted";
        lines = log->NewLines();
        return result;
    }

    static inline Veridock::Test::TestMachine* machine = nullptr;
    static inline Veridock::Test::DevServerProcess* server = nullptr;
    static inline Veridock::Test::LogCapture* log = nullptr;
    static inline Veridock::Test::TempDir* home = nullptr;
    static inline fs::path dataFolder;

    // The window's answers: the form on this thread.
    Branch::WindowQuestions questions;
    std::string distribution;
    std::vector<int> progress; // written by the worker, read after it has finished
    std::vector<std::string> lines;
};

// What the log collector would receive.
TEST_F(CspDownloadTest, FormPostAnswerCheckAndRootCertificate)
{
    auto sink = std::make_shared<Veridock::Test::RecordingSink>();
    const std::shared_ptr<Core::RemoteLogSink> previous = Core::SetRemoteLogSink(sink);
    const CspDownloadResult result = Run(UserAction::Fill);
    Core::SetRemoteLogSink(previous);
    EXPECT_EQ(result.resultCode, Core::ErrorCode::Success);
    EXPECT_EQ(result.distributionNumber, 4713);
    EXPECT_EQ(result.distributionVersion, "5.0.12000");
    EXPECT_EQ(result.gostHash, Tools::GostHashOfText(distribution, Tools::GostAlgorithm::Gr3411_2012_256, false));
    EXPECT_EQ(ReadFile(Target()), distribution);

    // One post, the four parts in order, the user's text as typed.
    const QJsonArray posts = Posts();
    ASSERT_EQ(posts.size(), 1);
    const QJsonArray parts = posts[0].toArray();
    ASSERT_EQ(parts.size(), 4);
    const QString names[] = {"product", "username", "company", "email"};
    const QString values[] = {"csp", kFullName, kCompany, kEmail};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts[i].toObject()["name"].toString(), names[i]);
        EXPECT_EQ(parts[i].toObject()["value"].toString(), values[i]);
    }

    // The vendor's root lands in the machine's root store, not the user's.
    const QByteArray root = ResourceBytes(":/certs/cryptopro.cer");
    ASSERT_FALSE(root.isEmpty());
    EXPECT_EQ(CopiesInStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, root), 1);
    EXPECT_LE(CopiesInStore(CERT_SYSTEM_STORE_CURRENT_USER, root), 0);

    // The verifier sits with the downloads (a folder with a space here) as the resource holds it.
    const fs::path verifier = dataFolder / "Downloads" / "cpverify.exe";
    EXPECT_EQ(QByteArray::fromStdString(ReadFile(verifier)), ResourceBytes(":/bin/cpverify.exe"));

    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);

    const std::string text = Joined(lines);
    EXPECT_NE(text.find("Veridock::Platform::CryptoProDownloader::SetupCSPCert success"), std::string::npos);
    const std::string request = "OnCryptoProRequest:\nPOST /products/downloads/log HTTP/1.1\nHost: ";
    EXPECT_NE(text.find(request), std::string::npos);
    EXPECT_NE(text.find("Content-Disposition: form-data; name=\"username\"\n\n" + kFullName.toStdString() + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("------WebKitFormBoundary7MA4YWxkTrZu0gW--\n"), std::string::npos);
    // The collector's copy names the fields but carries none of the user's values.
    const std::string posted = Joined(sink->lines);
    EXPECT_NE(posted.find(request), std::string::npos);
    EXPECT_NE(posted.find("Content-Disposition: form-data; name=\"email\"\n\n(withheld)\n"), std::string::npos);
    for (const QString& value : {kFullName, kCompany, kEmail})
        EXPECT_EQ(posted.find(value.toStdString()), std::string::npos) << value.toStdString();
    EXPECT_NE(text.find("OnCryptoProResponse:\nHttpCode: 200\n"), std::string::npos);
    EXPECT_NE(text.find("\nGOST: " + result.gostHash + "\n"), std::string::npos);
    const std::string shown = Target().generic_string();
    EXPECT_NE(text.find("Start verify " + shown + " Alg: GR3411_2012_256"), std::string::npos);
    EXPECT_NE(text.find(shown + " Actual hash: " + result.gostHash + " Expected hash: " + result.gostHash),
              std::string::npos);
    EXPECT_EQ(CountContaining(lines, " verified, result: success"), 1u);
    EXPECT_EQ(CountContaining(lines, " verified, result: failed"), 0u);
}

TEST_F(CspDownloadTest, SecondDownloadReplacesTheFileAndTheRootCertificate)
{
    std::ofstream(Target(), std::ios::binary) << Distribution(600 * 1024, 99);
    Platform::CryptoProDownloader downloader;
    EXPECT_EQ(Run(UserAction::Fill, &downloader).resultCode, Core::ErrorCode::Success);
    EXPECT_EQ(ReadFile(Target()), distribution) << "a longer old file must not leave its tail";

    SetDistribution(Distribution(100 * 1024, 3));
    EXPECT_EQ(Run(UserAction::Fill).resultCode, Core::ErrorCode::Success);
    EXPECT_EQ(ReadFile(Target()), distribution);
    EXPECT_EQ(CountContaining(lines, "Veridock::Platform::CryptoProDownloader::SetupCSPCert success"), 1u);
    EXPECT_EQ(CountContaining(lines, "[ERROR]"), 0u);
    EXPECT_EQ(CopiesInStore(CERT_SYSTEM_STORE_LOCAL_MACHINE, ResourceBytes(":/certs/cryptopro.cer")), 1);
}

TEST_F(CspDownloadTest, HeaderNamesInAnyCase)
{
    for (const char* mode : {"lower", "mixed"}) {
        Switch(std::string("headerCase=") + mode);
        const CspDownloadResult result = Run(UserAction::Fill);
        EXPECT_EQ(result.resultCode, Core::ErrorCode::Success) << mode;
        EXPECT_EQ(result.distributionNumber, 4713) << mode;
        EXPECT_EQ(result.distributionVersion, "5.0.12000") << mode;
        EXPECT_FALSE(result.gostHash.empty()) << mode;
        const std::string shownName = std::string(mode) == "lower" ? "\ngost: " : "\nGost: ";
        EXPECT_NE(Joined(lines).find(shownName), std::string::npos) << "the reply record keeps the names as sent";
    }
}

TEST_F(CspDownloadTest, DistributionNumberThatIsNoNumberIsZeroWithAWarning)
{
    Switch("number=next");
    const CspDownloadResult result = Run(UserAction::Fill);
    EXPECT_EQ(result.resultCode, Core::ErrorCode::Success) << "the number is only carried along";
    EXPECT_EQ(result.distributionNumber, 0);
    EXPECT_EQ(CountContaining(lines, "[WARN] OnCSPDownloaded: DISTRIBUTION-NUMBER \"next\""), 1u);
}

TEST_F(CspDownloadTest, HashThatIsMissingOrWrongFailsAndTheFileStaysUninstalled)
{
    struct Row
    {
        const char* gost;
        bool headerSent;
    };
    for (const Row& row : {Row{"none", false}, Row{"wrong", true}}) {
        Switch(std::string("gost=") + row.gost);
        const CspDownloadResult result = Run(UserAction::Fill);
        EXPECT_EQ(result.resultCode, Core::ErrorCode::UnknownError) << row.gost;
        EXPECT_EQ(result.gostHash.empty(), !row.headerSent) << row.gost;
        EXPECT_EQ(ReadFile(Target()), distribution) << "the file stays on disk";
        // Both algorithms were tried and neither confirmed.
        EXPECT_EQ(CountContaining(lines, " verified, result: failed"), 2u) << row.gost;
        EXPECT_EQ(CountContaining(lines, " verified, result: success"), 0u) << row.gost;
        EXPECT_EQ(CountContaining(lines, "Alg: GR3411_2012_256"), 1u);
        EXPECT_EQ(CountContaining(lines, "Alg: GR3411"), 2u);
    }
}

TEST_F(CspDownloadTest, Gr3411OnlyHashIsConfirmedOnTheSecondCheck)
{
    Switch("gost=gr3411");
    const CspDownloadResult result = Run(UserAction::Fill);
    EXPECT_EQ(result.resultCode, Core::ErrorCode::Success);
    EXPECT_EQ(result.gostHash, Tools::GostHashOfText(distribution, Tools::GostAlgorithm::Gr3411, true));

    std::vector<std::string> verification;
    for (const std::string& line : lines) {
        if (line.find("Start verify ") != std::string::npos || line.find(" Actual hash: ") != std::string::npos ||
            line.find(" verified, result: ") != std::string::npos)
            verification.push_back(line);
    }
    ASSERT_EQ(verification.size(), 6u) << Joined(verification);
    const std::string shown = Target().generic_string();
    const std::string expected[] = {
        "Start verify " + shown + " Alg: GR3411_2012_256",
        shown + " Actual hash: " + Tools::GostHashOfText(distribution, Tools::GostAlgorithm::Gr3411_2012_256, false) +
            " Expected hash: " + result.gostHash,
        shown + " verified, result: failed",
        "Start verify " + shown + " Alg: GR3411",
        shown + " Actual hash: " + result.gostHash + " Expected hash: " + result.gostHash,
        shown + " verified, result: success",
    };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_NE(verification[i].find("[TRACE] " + expected[i]), std::string::npos) << verification[i];
}

TEST_F(CspDownloadTest, EmptyBodyAndHttpErrorFailWithTheirRecords)
{
    Switch("body=empty");
    CspDownloadResult result = Run(UserAction::Fill);
    EXPECT_EQ(result.resultCode, Core::ErrorCode::UnknownError);
    EXPECT_EQ(result.distributionNumber, 4713) << "the header fields are kept";
    EXPECT_FALSE(fs::exists(Target()));
    EXPECT_EQ(CountContaining(lines, "[ERROR] OnCSPDownloaded: failed: reply body size is 0"), 1u);
    EXPECT_EQ(CountContaining(lines, "Start verify"), 0u);

    Switch("body=full");
    Fault("status=500");
    result = Run(UserAction::Fill);
    EXPECT_EQ(result.resultCode, Core::ErrorCode::UnknownError);
    EXPECT_TRUE(result.gostHash.empty());
    EXPECT_FALSE(fs::exists(Target()));
    // Qt's code for a server-side 500.
    EXPECT_EQ(CountContaining(lines, "[ERROR] OnCSPDownloaded: failed: QNetworkReply error: 401"), 1u) << Joined(lines);
}

TEST_F(CspDownloadTest, ProgressWithoutLengthIsMeasuredAgainstTheUsualSizeAndCapped)
{
    // Qt reports progress at most every so often; a pause near the end of the body makes sure one
    // report falls there. 5 MB of 10945024 bytes is 48 % (it would be 100 % of the body's own size);
    // 12 MB passes the usual size and stays at 100.
    struct Row
    {
        size_t size;
        const char* pauseAt;
        int lowest, highest; // of the last report before the end
    };
    const Row rows[] = {{5 * 1024 * 1024, "5177344", 47, 48}, {12 * 1024 * 1024, "11534336", 100, 100}};
    for (const Row& row : rows) {
        SetDistribution(Distribution(row.size, 5));
        Fault(std::string("noLength=chunked&pauseMs=400&pauseAt=") + row.pauseAt);
        progress.clear();
        EXPECT_EQ(Run(UserAction::Fill).resultCode, Core::ErrorCode::Success);
        EXPECT_EQ(ReadFile(Target()), distribution);
        // Qt ends a reply of unknown size with one report of the received bytes as the total.
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress.back(), 100);
        const int beforeEnd = *std::max_element(progress.begin(), progress.end() - 1);
        EXPECT_GE(beforeEnd, row.lowest) << row.size;
        EXPECT_LE(beforeEnd, row.highest) << row.size;
        EXPECT_LE(*std::max_element(progress.begin(), progress.end()), 100);
    }
}

TEST_F(CspDownloadTest, CutSlowAndStalledBodies)
{
    Fault("cutAfter=100000");
    EXPECT_EQ(Run(UserAction::Fill).resultCode, Core::ErrorCode::UnknownError);
    EXPECT_EQ(CountContaining(lines, "[ERROR] OnCSPDownloaded: failed: QNetworkReply error: "), 1u);

    // Slow is not stalled: pauses shorter than the stall time-out are waited out.
    Fault("pauseAt=65536,131072&pauseMs=300");
    EXPECT_EQ(Run(UserAction::Fill).resultCode, Core::ErrorCode::Success);

    Platform::CryptoProDownloader impatient;
    impatient.SetStallTimeout(1s);
    Fault("pauseAt=65536&pauseMs=4000");
    EXPECT_EQ(Run(UserAction::Fill, &impatient).resultCode, Core::ErrorCode::UnknownError);
    // A stalled transfer is cancelled (Qt's OperationCanceledError).
    EXPECT_EQ(CountContaining(lines, "[ERROR] OnCSPDownloaded: failed: QNetworkReply error: 5"), 1u) << Joined(lines);
}

TEST_F(CspDownloadTest, OnlyAnHttpsAddressIsPostedToAndTheUserIsNotAskedForAnother)
{
    const std::string refused =
        "[ERROR] Veridock::QDependent::CryptoProDownloader::RequestDistribution: failed: refused: \"";
    for (const std::string& url : {"http" + server->baseUrl().substr(5) + "/vendor/csp",
                                   std::string("ftp://127.0.0.1/vendor/csp"), std::string("https:///vendor/csp")}) {
        SCOPED_TRACE(url);
        Platform::CryptoProDownloader downloader;
        CspDownloadRequest request = Request();
        request.httpUrl = url;
        std::future<CspDownloadResult> done =
            std::async(std::launch::async, [&] { return downloader.Download(request); });
        EXPECT_EQ(AwaitWhileServing(done).resultCode, Core::ErrorCode::UnknownError);
        lines = log->NewLines();
        EXPECT_EQ(CountContaining(lines, refused + url + "\" is not an https address"), 1u) << Joined(lines);
        for (QWidget* widget : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<CryptoProForm*>(widget) && widget->isVisible()) << "the form was shown";
    }
    EXPECT_EQ(Hits(), 0);
    EXPECT_FALSE(fs::exists(Target()));
}

TEST_F(CspDownloadTest, PartlyEmptyUserSendsNothing)
{
    EXPECT_EQ(Run(UserAction::Partial).resultCode, Core::ErrorCode::UnknownError);
    EXPECT_EQ(Hits(), 0);
    EXPECT_EQ(CountContaining(lines, "OnCryptoProRequest"), 0u);
}

TEST_F(CspDownloadTest, DevserverConfigurationPointsTheCspPackageAtTheVendorService)
{
    auto reply = server->Client()->Get("/api/resources/download/tavrel-installer-config");
    ASSERT_TRUE(reply && reply->status == 200);
    const QJsonArray packages =
        QJsonDocument::fromJson(QByteArray::fromStdString(reply->body)).object()["installationPackages"].toArray();
    std::unique_ptr<Core::Package> csp;
    for (const QJsonValue& value : packages) {
        if (value.toObject()["packageTag"].toString() == QStringLiteral("CryptoProCSP"))
            csp = QDependent::Json::CreatePkg(value.toObject(), Veridock::Test::TestPackage::Make);
    }
    ASSERT_NE(csp, nullptr);
    const auto& params = csp->extraParams();
    ASSERT_EQ(params.count("httpUrl"), 1u);
    EXPECT_EQ(params.at("httpUrl"), server->baseUrl() + "/vendor/csp");
    EXPECT_EQ(params.at("httpMethod"), "POST");

    CspDownloadRequest request = Request();
    request.httpUrl = params.at("httpUrl");
    request.productName = params.at("productName");
    request.targetPath = dataFolder / "Downloads" / csp->installerName();
    Platform::CryptoProDownloader downloader;
    std::future<CspDownloadResult> done = std::async(std::launch::async, [&] { return downloader.Download(request); });
    CryptoProForm* form = WaitForForm();
    ASSERT_NE(form, nullptr);
    Act(form, UserAction::Fill);
    EXPECT_EQ(AwaitWhileServing(done).resultCode, Core::ErrorCode::Success);
    EXPECT_EQ(ReadFile(request.targetPath), distribution);
}

TEST_F(CspDownloadTest, VendorServiceWantsAllFourParts)
{
    auto client = server->Client();
    httplib::MultipartFormDataItems items = {
        {"product", "csp", "", ""}, {"username", "Ivanov", "", ""}, {"company", "Romashka", "", ""}};
    auto reply = client->Post("/vendor/csp", items);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
    EXPECT_EQ(reply->body, "the form needs a part email\n");
    items.push_back({"email", "a@b.c", "", ""});
    reply = client->Post("/vendor/csp", items);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, distribution);
    EXPECT_EQ(reply->get_header_value("GOST"),
              Tools::GostHashOfText(distribution, Tools::GostAlgorithm::Gr3411_2012_256, false));
    EXPECT_EQ(Posts().size(), 1);

    reply = client->Put("/devserver/vendor/switches?gost=maybe", "", "text/plain");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 400);
}

TEST_F(CspDownloadTest, FactoryGivesThePlatformDownloader)
{
    std::unique_ptr<QDependent::CryptoProDownloader> downloader = Veridock::Test::PackageServices().cspDownloader();
    ASSERT_NE(dynamic_cast<Platform::CryptoProDownloader*>(downloader.get()), nullptr);
}

// The package that asked says the user declined, in its own result; the worker itself goes on.
TEST_F(CspDownloadTest, ClosedFormSendsNothingAndNotesTheDecline)
{
    Core::TaskWorker* worker = Core::GlobalSettings::Instance().worker();
    worker->Start();
    Platform::Package csp(Veridock::Test::PackageServices());
    csp.setPackageTag("CryptoProCSP");
    csp.setDisplayName("КриптоПро CSP");
    csp.setInstallerName(Target().filename().string());
    csp.setExtraParams(
        {{"httpMethod", "POST"}, {"httpUrl", server->baseUrl() + "/vendor/csp"}, {"productName", "csp"}});
    std::promise<Core::InstallResult> promise;
    std::future<Core::InstallResult> done = promise.get_future();
    std::atomic<bool> laterTaskRan{false};
    worker->Post([&] { promise.set_value(csp.Installing({}, questions)); });
    worker->Post([&] { laterTaskRan = true; });

    CryptoProForm* form = WaitForForm();
    ASSERT_NE(form, nullptr);
    Act(form, UserAction::Close);
    const Core::InstallResult result = AwaitWhileServing(done);
    EXPECT_EQ(result.status, Core::Status::DownloadFailed);
    EXPECT_TRUE(result.declined);
    EXPECT_EQ(Hits(), 0);
    for (int i = 0; i < 100 && !laterTaskRan; ++i)
        QTest::qWait(50);
    EXPECT_TRUE(laterTaskRan) << "the shared worker stopped";
}

// A form torn down without an answer, as
// when the application ends, must not leave the worker waiting.
TEST_F(CspDownloadTest, FormDestroyedUnansweredEndsTheWait)
{
    Platform::CryptoProDownloader downloader;
    const CspDownloadRequest request = Request();
    std::future<CspDownloadResult> done = std::async(std::launch::async, [&] { return downloader.Download(request); });
    CryptoProForm* form = WaitForForm();
    ASSERT_NE(form, nullptr);
    delete form;
    EXPECT_EQ(AwaitWhileServing(done).resultCode, QDependent::UserGaveNoData);
    EXPECT_EQ(Hits(), 0);
}
