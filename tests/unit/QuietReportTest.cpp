// The report of an unattended run: what was never looked at is null, and a reader meets the whole
// file or the one before it, never half of one.
#include "qdependent/QuietReport.h"

#include "support/TempDir.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using Veridock::QDependent::QuietReport;
using Veridock::QDependent::WriteFileAtomically;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

} // namespace

TEST(QuietReport, UnknownFieldsAreNullNotGuesses)
{
    QuietReport report;
    report.kit = "1";
    report.finalCode = 1602;
    QuietReport::Package looked;
    looked.name = "КриптоПро CSP";
    looked.mandatory = true;
    looked.foundBefore = false;
    looked.action = "installed";
    looked.installerResult = 3010;
    looked.foundAfter = true;
    QuietReport::Package skipped;
    skipped.name = "Tavrel ToolBox";
    report.packages = {looked, skipped};

    const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(report.ToJson())).object();
    EXPECT_EQ(json.value("finalCode").toInt(), 1602);
    EXPECT_EQ(json.value("kit").toObject().value("id").toString(), "1");
    const QJsonArray packages = json.value("packages").toArray();
    ASSERT_EQ(packages.size(), 2);
    const QJsonObject first = packages[0].toObject();
    EXPECT_EQ(first.value("name").toString(), QString::fromUtf8("КриптоПро CSP"));
    EXPECT_EQ(first.value("foundBefore"), QJsonValue(false));
    EXPECT_EQ(first.value("installerResult").toInt(), 3010);
    EXPECT_EQ(first.value("foundAfter"), QJsonValue(true));
    const QJsonObject second = packages[1].toObject();
    EXPECT_EQ(second.value("action").toString(), "not reached");
    for (const char* field : {"foundBefore", "installerResult", "foundAfter"})
        EXPECT_TRUE(second.value(field).isNull()) << field;
}

TEST(QuietReport, AFailedWriteLeavesTheEarlierFileWholeAndNoTemporaryBehind)
{
    Veridock::Test::TempDir dir;
    const fs::path file = dir.path() / "report.json";
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(file.string(), "first", error)) << error;
    ASSERT_TRUE(WriteFileAtomically(file.string(), "second", error)) << error;
    EXPECT_EQ(ReadFile(file), "second");

    // A disk that fills up half-way through the new report (a file size limit, in a child so
    // that the limit stays there): the write fails and the earlier report is still whole.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string childError;
        const bool written = WriteFileAtomically(file.string(), std::string(4096, 'x'), childError);
        _exit(!written && !childError.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the cut write was reported as written";
    EXPECT_EQ(ReadFile(file), "second");
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1u) << "a temporary file was left behind";

    EXPECT_FALSE(WriteFileAtomically((dir.path() / "no-such-folder" / "r.json").string(), "x", error));
}
