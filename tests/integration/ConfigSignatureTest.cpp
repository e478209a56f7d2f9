// The configuration check end to end: a publisher's key made and used by veridock-sign-config, the
// configuration and its signature from the devserver over TLS, and the connector of a product with
// that key (or with none, as in development). Built twice: here the connector is handed the key;
// as test_config_signature_product the test publisher's key is built in (VERIDOCK_CONFIG_KEYS's
// generated source) and the connector takes the built-in keys, as the product does.
#include "app/Composition.h"
#include "core/GlobalSettings.h"
#include "core/TaskWorker.h"
#include "qdependent/CoreConnector.h"
#include "support/DevServerProcess.h"
#include "support/LogCapture.h"
#include "support/NoQuestions.h"
#include "support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Veridock;
using QDependent::CoreConnector;

namespace {

namespace fs = std::filesystem;
const char* const ConfigPath = "/api/resources/download/tavrel-installer-config";
const std::string Config = R"({"installationPackages": [{"packageTag": "TavrelToolBox", "displayName": "Tool",
    "guiName": "Tool"}], "machineRootCertsToAdd": []})";

int SignTool(const std::vector<std::string>& args)
{
    std::string command = VERIDOCK_SIGN_CONFIG_PATH;
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    const int status = std::system((command + " > /dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class ConfigSignatureTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        log = new Veridock::Test::LogCapture;
        files = new Veridock::Test::TempDir;
        Core::GlobalSettings::Instance().downloadsFolder() = files->path() / "Downloads";
        fs::create_directories(files->path() / "Downloads");
#if !VERIDOCK_TEST_KEY_BUILT_IN
        ASSERT_EQ(SignTool({"--new-key", Key().string()}), 0);
#endif
        server = new Veridock::Test::DevServerProcess({"--config", ConfigFile().string()});
        setenv("VERIDOCK_CA_FILE", server->caFile().c_str(), 1);
        Core::GlobalSettings::Instance().configurationUrl() = server->baseUrl() + ConfigPath;
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete files;
        delete log;
    }
    void SetUp() override
    {
        fs::remove(Signature());
        std::ofstream(ConfigFile(), std::ios::binary) << Config;
        worker.Start();
        log->NewLines();
    }

    static fs::path ConfigFile()
    {
        return files->path() / "config.json";
    }
    static fs::path Signature()
    {
        return files->path() / "config.json.sig";
    }
#if VERIDOCK_TEST_KEY_BUILT_IN
    static fs::path Key()
    {
        return fs::path(std::getenv("VERIDOCK_SOURCE_DIR")) / "tests/fixtures/config-keys/publisher.pem";
    }
#else
    static fs::path Key()
    {
        return files->path() / "publisher.pem";
    }
#endif
    static std::string Url()
    {
        return server->baseUrl() + ConfigPath;
    }

    // Downloads the configuration through a connector with these keys built in; true when it has one.
    bool Download(const std::vector<std::string>& keys)
    {
#if VERIDOCK_TEST_KEY_BUILT_IN
        EXPECT_EQ(keys, Core::BuiltInConfigKeys()) << "the key built in is the one the test signs with";
        std::shared_ptr<CoreConnector> connector =
            CoreConnector::Create(&worker, App::PlatformServices(), std::make_shared<Veridock::Test::NoQuestions>());
#else
        std::shared_ptr<CoreConnector> connector = CoreConnector::Create(
            &worker, App::PlatformServices(), std::make_shared<Veridock::Test::NoQuestions>(), keys);
#endif
        bool done = false;
        QObject::connect(connector.get(), &CoreConnector::CfgDownloaded, [&] { done = true; });
        connector->DownloadCfg();
        for (int i = 0; i < 600 && !done; ++i)
            QTest::qWait(50);
        EXPECT_TRUE(done);
        return connector->GetCfg() != nullptr;
    }

    static Veridock::Test::LogCapture* log;
    static Veridock::Test::TempDir* files;
    static Veridock::Test::DevServerProcess* server;
    Core::TaskWorker worker;
};
Test::LogCapture* ConfigSignatureTest::log = nullptr;
Test::TempDir* ConfigSignatureTest::files = nullptr;
Test::DevServerProcess* ConfigSignatureTest::server = nullptr;

TEST_F(ConfigSignatureTest, KeyBuiltInUsesOnlyAConfigurationItsPublisherSigned)
{
    const std::vector<std::string> keys{ReadFile(Key().string() + ".pub")};
    const std::string refused = "Veridock::Core::ConfigurationTrust: configuration " + Url() + " refused: ";
    const std::string noMatch = refused + "the signature does not verify under any built-in key";
    struct Row
    {
        const char* name;
        std::function<void()> prepare;
        bool used;
        std::string error; // the start of the refusal record
    };
    const Row rows[] = {
        {"signed",
         [] {
             ASSERT_EQ(SignTool({Key().string(), ConfigFile().string()}), 0);
         },
         true, ""},
        {"unsigned", [] {}, false, refused + "no signature could be fetched from " + Url() + ".sig"},
        {"signature over other bytes",
         [] {
             ASSERT_EQ(SignTool({Key().string(), ConfigFile().string()}), 0);
             std::ofstream(ConfigFile(), std::ios::binary | std::ios::app) << " ";
         },
         false, noMatch},
        {"truncated signature",
         [] {
             ASSERT_EQ(SignTool({Key().string(), ConfigFile().string()}), 0);
             const std::string whole = ReadFile(Signature());
             std::ofstream(Signature(), std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() - 3);
         },
         false, refused + "the signature is not a DER-encoded ECDSA P-256 signature"},
    };
    for (const Row& row : rows) {
        fs::remove(Signature());
        std::ofstream(ConfigFile(), std::ios::binary | std::ios::trunc) << Config;
        row.prepare();
        log->NewLines();
        EXPECT_EQ(Download(keys), row.used) << row.name;
        const std::vector<std::string> errors = log->NewRecords("ERROR");
        if (row.used) {
            EXPECT_TRUE(errors.empty()) << row.name << ": " << (errors.empty() ? "" : errors.front());
            continue;
        }
        bool found = false;
        for (const std::string& error : errors)
            found = found || error.rfind(row.error, 0) == 0;
        EXPECT_TRUE(found) << row.name << ": no record starting " << row.error;
    }
}

TEST_F(ConfigSignatureTest, DevelopmentBuildWarnsOnceAndGoesOn)
{
#if VERIDOCK_TEST_KEY_BUILT_IN
    GTEST_SKIP() << "this build has a key built in";
#endif
    // A signature beside it changes nothing without keys: the configuration is used unchecked.
    ASSERT_EQ(SignTool({Key().string(), ConfigFile().string()}), 0);
    std::ofstream(ConfigFile(), std::ios::binary | std::ios::app) << " ";
    EXPECT_TRUE(Download({}));
    EXPECT_EQ(log->NewRecords("WARN"),
              std::vector<std::string>{"Veridock::Core::ConfigurationTrust: configuration " + Url() +
                                       " is unsigned: this build has no publisher key, so it is used unchecked"});
}

TEST_F(ConfigSignatureTest, SignToolRefusesWhatItCannotUse)
{
    const fs::path p384 = fs::path(std::getenv("VERIDOCK_SOURCE_DIR")) / "tests/fixtures/config-keys/p384.pub";
    EXPECT_NE(SignTool({"--new-key", Key().string()}), 0) << "an existing key must not be overwritten";
    EXPECT_NE(SignTool({p384.string(), ConfigFile().string()}), 0);
    EXPECT_NE(SignTool({Key().string(), (files->path() / "missing.json").string()}), 0);
    EXPECT_NE(SignTool({ConfigFile().string()}), 0);
    EXPECT_FALSE(fs::exists(Signature()));
}

} // namespace
