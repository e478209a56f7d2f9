#include "WindowClose.h"

#include "branch/CryptoProForm.h"
#include "qdependent/MetaTypes.h"
#include "qdependent/VendorSite.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "integration/TestMachine.h"
#include "support/PlatformServices.h"

#include <filesystem>
#include <fstream>
#include <iterator>

using Veridock::Branch::CryptoProForm;

namespace {

const Qt::WindowFlags kFlags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint;

// The form as the CSP download shows it, driven through its widgets.
class FormDriver
{
public:
    FormDriver()
        : form(nullptr, kFlags, Veridock::Test::CoreServices().openAddressAsUser),
          spy(&form, &CryptoProForm::UserEntered)
    {
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    QLineEdit* Edit(const char* name) { return form.findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QCheckBox* Consent() { return form.findChild<QCheckBox*>(QStringLiteral("licenseCheckBox")); }
    QPushButton* Continue() { return form.findChild<QPushButton*>(QStringLiteral("continueButton")); }

    // Key by key as a keyboard delivers them; QTest's own helper knows only ASCII keys.
    void Type(const char* field, const QString& text)
    {
        QLineEdit* edit = Edit(field);
        for (const QChar c : text) {
            if (c.unicode() < 0x80)
                QTest::keyClick(edit, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    void ClearByKeys(const char* field)
    {
        QLineEdit* edit = Edit(field);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
    }
    void ToggleConsent()
    {
        const bool before = Consent()->isChecked();
        QTest::mouseClick(Consent(), Qt::LeftButton);
        EXPECT_NE(Consent()->isChecked(), before);
    }
    void FillAll()
    {
        Type("fullNameLineEdit", QStringLiteral("Иванов Иван Иванович"));
        Type("emailLineEdit", QStringLiteral("ivanov@example.org"));
        Type("companyLineEdit", QStringLiteral("ООО «Ромашка»"));
    }
    CryptoProForm::User Reported(int i) { return qvariant_cast<CryptoProForm::User>(spy.at(i).at(0)); }

    CryptoProForm form;
    QSignalSpy spy;
};

// The next widget that Tab can reach, whether or not it is enabled now.
const QWidget* NextTabStop(const QWidget* from)
{
    for (const QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible())
            return w;
    }
    return nullptr;
}

bool IsEmpty(const CryptoProForm::User& user)
{
    return user.fullName.empty() && user.company.empty() && user.email.empty();
}

} // namespace

TEST(CryptoProForm, BlankFullNameKeepsContinueDisabled)
{
    for (const QString& blank : {QString(), QStringLiteral(" "), QStringLiteral("     ")}) {
        FormDriver d;
        d.Type("fullNameLineEdit", blank);
        d.Type("emailLineEdit", QStringLiteral("a@b.c"));
        d.Type("companyLineEdit", QStringLiteral("Ромашка"));
        d.ToggleConsent();
        EXPECT_FALSE(d.Continue()->isEnabled());
        QTest::mouseClick(d.Continue(), Qt::LeftButton);
        EXPECT_EQ(d.spy.count(), 0);
    }
}

TEST(CryptoProForm, ContinueNeedsAllThreeFieldsAndTheConsent)
{
    FormDriver d;
    EXPECT_FALSE(d.Continue()->isEnabled());
    d.Type("fullNameLineEdit", QStringLiteral("Иванов"));
    d.Type("emailLineEdit", QStringLiteral("a@b.c"));
    EXPECT_FALSE(d.Continue()->isEnabled());
    d.ToggleConsent();
    EXPECT_FALSE(d.Continue()->isEnabled()) << "the company is still missing";
    d.Type("companyLineEdit", QStringLiteral("Ромашка"));
    EXPECT_TRUE(d.Continue()->isEnabled());
    d.ToggleConsent();
    EXPECT_FALSE(d.Continue()->isEnabled());
    d.ToggleConsent();
    EXPECT_TRUE(d.Continue()->isEnabled());
    d.ClearByKeys("emailLineEdit");
    EXPECT_FALSE(d.Continue()->isEnabled());
}

TEST(CryptoProForm, ContinueSendsTheFieldsAsTyped)
{
    FormDriver d;
    d.Type("fullNameLineEdit", QStringLiteral("  Петров Пётр "));
    d.Type("emailLineEdit", QStringLiteral(" p@example.org"));
    d.Type("companyLineEdit", QStringLiteral("ООО «Ромашка»  "));
    d.ToggleConsent();
    ASSERT_TRUE(d.Continue()->isEnabled());
    QTest::mouseClick(d.Continue(), Qt::LeftButton);
    ASSERT_EQ(d.spy.count(), 1);
    const CryptoProForm::User user = d.Reported(0);
    EXPECT_EQ(user.fullName, "  Петров Пётр ");
    EXPECT_EQ(user.email, " p@example.org");
    EXPECT_EQ(user.company, "ООО «Ромашка»  ");

    // One answer per form: the receiver waits for exactly one.
    EXPECT_TRUE(Veridock::Test::CloseFromWindowSystem(d.form));
    EXPECT_EQ(d.spy.count(), 1);
}

// Text set otherwise than by typing (a paste, an accessibility tool) is validated the same, and
// what is sent is what the fields show at the click, not at an earlier valid moment.
TEST(CryptoProForm, EveryChangeOfTheTextIsValidatedAndTheShownTextIsSent)
{
    FormDriver d;
    d.ToggleConsent();
    d.Edit("fullNameLineEdit")->setText(QStringLiteral("Иванов"));
    d.Edit("emailLineEdit")->setText(QStringLiteral("a@b.c"));
    d.Edit("companyLineEdit")->setText(QStringLiteral("Ромашка"));
    EXPECT_TRUE(d.Continue()->isEnabled());
    d.Edit("companyLineEdit")->setText(QStringLiteral("   "));
    EXPECT_FALSE(d.Continue()->isEnabled()) << "a blank company set by code";
    d.Edit("companyLineEdit")->setText(QStringLiteral("ООО Ромашка"));
    EXPECT_TRUE(d.Continue()->isEnabled());
    // Enter in a field is "Продолжить".
    QTest::keyClick(d.Edit("emailLineEdit"), Qt::Key_Return);
    ASSERT_EQ(d.spy.count(), 1);
    EXPECT_EQ(d.Reported(0).company, "ООО Ромашка");
    EXPECT_EQ(d.Reported(0).fullName, "Иванов");
}

// "Отказаться" and Escape answer with no data, once, like the window's close.
TEST(CryptoProForm, DeclineButtonAndEscapeReportNoData)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Отказаться");
        FormDriver d;
        d.FillAll();
        if (escape)
            QTest::keyClick(d.Edit("fullNameLineEdit"), Qt::Key_Escape);
        else
            QTest::mouseClick(d.form.findChild<QPushButton*>("declineButton"), Qt::LeftButton);
        ASSERT_EQ(d.spy.count(), 1);
        EXPECT_TRUE(d.Reported(0).fullName.empty() && d.Reported(0).company.empty() && d.Reported(0).email.empty());
        EXPECT_FALSE(d.form.isVisible());
        QTest::mouseClick(d.Continue(), Qt::LeftButton);
        EXPECT_EQ(d.spy.count(), 1);
    }
}

TEST(CryptoProForm, ClosingTheWindowReportsNoData)
{
    FormDriver d;
    d.FillAll();
    d.ToggleConsent();
    EXPECT_TRUE(Veridock::Test::CloseFromWindowSystem(d.form));
    ASSERT_EQ(d.spy.count(), 1);
    EXPECT_TRUE(IsEmpty(d.Reported(0)));
    EXPECT_FALSE(d.form.isVisible());
}

TEST(CryptoProForm, UserCrossesThreadsAsARegisteredType)
{
    EXPECT_TRUE(QMetaType::isRegistered(qMetaTypeId<CryptoProForm::User>()));
    FormDriver d;
    CryptoProForm::User received;
    QObject receiver;
    QObject::connect(
        &d.form, &CryptoProForm::UserEntered, &receiver,
        [&received](const CryptoProForm::User& user) { received = user; }, Qt::QueuedConnection);
    d.FillAll();
    d.ToggleConsent();
    QTest::mouseClick(d.Continue(), Qt::LeftButton);
    QTRY_COMPARE(QString::fromStdString(received.email), QStringLiteral("ivanov@example.org"));
}

TEST(CryptoProForm, LayoutTextsAndLink)
{
    FormDriver d;
    EXPECT_EQ(d.form.windowTitle(), QStringLiteral("Загрузка КриптоПро CSP"));
    EXPECT_EQ(d.form.size(), QSize(674, 414));
    EXPECT_EQ(d.form.minimumSize(), QSize(674, 414));
    EXPECT_EQ(d.form.maximumSize(), QSize(674, 414));
    EXPECT_FALSE(d.form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(d.Continue()->text(), QStringLiteral("Продолжить"));
    EXPECT_EQ(d.Continue()->size(), QSize(196, 40));
    EXPECT_EQ(d.Continue()->cursor().shape(), Qt::PointingHandCursor);
    for (const char* field : {"fullNameLineEdit", "emailLineEdit", "companyLineEdit"})
        EXPECT_EQ(d.Edit(field)->height(), 24) << field;
    EXPECT_TRUE(d.Consent()->text().isEmpty());

    // Tab walks the fields in reading order, then the consent box and the button.
    const QWidget* order[] = {d.Edit("fullNameLineEdit"), d.Edit("emailLineEdit"), d.Edit("companyLineEdit"),
                              d.Consent(), d.Continue()};
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_EQ(NextTabStop(order[i]), order[i + 1]) << i;

    auto* licence = d.form.findChild<QLabel*>(QStringLiteral("licenseLabel"));
    ASSERT_NE(licence, nullptr);
    // Qt would open it from this elevated process; the form opens it in the user's session instead.
    EXPECT_FALSE(licence->openExternalLinks());
    EXPECT_TRUE(licence->text().contains(QStringLiteral("href=\"") + Veridock::QDependent::LicenceAgreementUrl()));
    EXPECT_TRUE(licence->text().contains(QStringLiteral("лицензионным соглашением")));
}

TEST(VendorSite, EnvironmentOverridesTheBuiltInHost)
{
    qunsetenv("VERIDOCK_VENDOR_SITE_HOST");
    const QString builtIn = Veridock::QDependent::VendorSiteHost();
    EXPECT_FALSE(builtIn.isEmpty());
    qputenv("VERIDOCK_VENDOR_SITE_HOST", "127.0.0.1:8443");
    EXPECT_EQ(Veridock::QDependent::LicenceAgreementUrl(),
              QStringLiteral("https://127.0.0.1:8443/sites/default/files/docs/law/Licence_agreement.pdf"));
    qunsetenv("VERIDOCK_VENDOR_SITE_HOST");
    EXPECT_EQ(Veridock::QDependent::VendorSiteHost(), builtIn);
}

// The licence agreement opens with the user's handler of https addresses, in the user's session
// through the desktop shell, never from this elevated process; without a desktop shell, or for a
// link that is no plain web address, nothing starts and the record says why.
TEST(CryptoProFormLicence, TheLinkOpensInTheUsersSessionNeverElevated)
{
    namespace fs = std::filesystem;
    namespace VT = Veridock::Test;
    VT::TestMachine machine;
    VT::LogCapture log;
    const fs::path program = machine.DriveC() / "Program Files/Browser/browser.exe";
    fs::create_directories(program.parent_path());
    fs::copy_file(VT::BuildDir() / "tests/shell/case_child", program, fs::copy_options::overwrite_existing);
    // The user's handler of https addresses, as a browser registers itself.
    const fs::path reg = machine.folder() / "https.reg";
    std::ofstream(reg) << "Windows Registry Editor Version 5.00\n\n"
                          "[HKEY_CURRENT_USER\\Software\\Classes\\https\\shell\\open\\command]\n"
                          "@=\"\\\"C:\\\\Program Files\\\\Browser\\\\browser.exe\\\" token "
                          "\\\"C:\\\\licence.txt\\\" \\\"%1\\\"\"\n";
    std::string output;
    ASSERT_EQ(VT::RunTool({VT::MachineTool().string(), "reg", "import", reg.string()}, &output, &output), 0) << output;

    FormDriver d;
    auto* licence = d.form.findChild<QLabel*>(QStringLiteral("licenseLabel"));
    ASSERT_NE(licence, nullptr);
    const QString url = Veridock::QDependent::LicenceAgreementUrl();
    emit licence->linkActivated(url);
    const fs::path opened = machine.DriveC() / "licence.txt";
    std::string text;
    for (int i = 0; i < 200 && text.empty(); ++i) {
        QTest::qWait(50);
        std::ifstream in(opened);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_EQ(text, "limited\n" + url.toStdString() + "\n") << "the browser ran elevated or got another address";
    EXPECT_TRUE(log.Records("ERROR").empty());

    fs::remove(opened);
    emit licence->linkActivated(QStringLiteral("file:///C:/Windows/System32/calc.exe"));
    WinShim::MachineFacts facts = VT::TestMachine::DefaultFacts();
    facts.desktopShell = false;
    std::string error;
    ASSERT_TRUE(WinShim::WriteFacts(machine.folder() / "machine.json", facts, error)) << error;
    emit licence->linkActivated(url);
    const std::string context = "Veridock::QDependent::LicenceLink::Open: ";
    EXPECT_EQ(log.Records("ERROR"),
              (std::vector<std::string>{
                  context + "\"file:///C:/Windows/System32/calc.exe\": not an http or https address, not opened",
                  context + "\"" + url.toStdString() +
                      "\": not started: no desktop shell runs in the user's session "
                      "(CoCreateInstance(CLSID_ShellWindows): 0x80040154); it is never started with this program's "
                      "elevation"}));
    QTest::qWait(1500);
    EXPECT_FALSE(fs::exists(opened)) << "started without a desktop shell";
}
