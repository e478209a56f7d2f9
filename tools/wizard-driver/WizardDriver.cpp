#include "WizardDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace Veridock::WizardDriver {

bool WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(20);
    }
    return true;
}

QWidget* TopLevel(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

bool Visible(QWidget* root, const QString& name)
{
    auto* widget = Find<QWidget>(root, name);
    return widget && widget->isVisible();
}

bool Shows(QWidget* root, const QString& name)
{
    auto* button = Find<QPushButton>(root, name);
    return button && button->isVisible();
}

bool Offers(QWidget* root, const QString& name)
{
    auto* button = Find<QPushButton>(root, name);
    return button && button->isVisible() && button->isEnabled();
}

bool Click(QWidget* root, const QString& name)
{
    if (!Offers(root, name))
        return false;
    QTest::mouseClick(Find<QPushButton>(root, name), Qt::LeftButton);
    return true;
}

bool ChooseKit(QWidget* window, int kit)
{
    auto* option = Find<QPushButton>(window, QStringLiteral("option%1").arg(kit));
    if (!option)
        return false;
    if (!option->isVisible()) {
        QWidget* group = option->parentWidget();
        while (group && !group->findChild<QPushButton*>(QStringLiteral("header_"), Qt::FindDirectChildrenOnly))
            group = group->parentWidget();
        if (!group || !Click(group, QStringLiteral("header_")))
            return false;
        if (!WaitFor([&] { return option->isVisible(); }, 2000))
            return false;
    }
    QTest::mouseClick(option, Qt::LeftButton);
    return true;
}

void Type(QLineEdit* edit, const QString& text, int pauseMilliseconds)
{
    for (const QChar c : text) {
        // Letters outside ASCII have no key code of their own: they come as text.
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        if (pauseMilliseconds > 0)
            QTest::qWait(pauseMilliseconds);
    }
}

bool FillCryptoProForm(QWidget* form, const Person& person, int keyPauseMilliseconds,
                       const std::function<void()>& beforeContinue)
{
    Type(Find<QLineEdit>(form, QStringLiteral("fullNameLineEdit")), person.fullName, keyPauseMilliseconds);
    Type(Find<QLineEdit>(form, QStringLiteral("companyLineEdit")), person.company, keyPauseMilliseconds);
    Type(Find<QLineEdit>(form, QStringLiteral("emailLineEdit")), person.email, keyPauseMilliseconds);
    QTest::mouseClick(Find<QCheckBox>(form, QStringLiteral("licenseCheckBox")), Qt::LeftButton);
    if (beforeContinue)
        beforeContinue();
    return Click(form, QStringLiteral("continueButton"));
}

void FillCryptoProFormWhenShown(int* filled)
{
    // The application is the context, so the watch ends with it.
    QTimer::singleShot(100, QCoreApplication::instance(), [filled] {
        QWidget* form = TopLevel(QStringLiteral("CryptoProForm"));
        if (!form)
            return FillCryptoProFormWhenShown(filled);
        const Person person{QStringLiteral("Иванов Иван"), QStringLiteral("ООО Ромашка"),
                            QStringLiteral("ivan@example.org")};
        if (FillCryptoProForm(form, person))
            ++*filled;
    });
}

QString RowText(QWidget* window, const QString& rowName)
{
    auto* text = Find<QLabel>(Find<QWidget>(window, rowName), QStringLiteral("textLabel"));
    return text ? text->text() : QString();
}

QString PopupText(QWidget* window, const QString& popupName)
{
    auto* popup = Find<QLabel>(window, popupName);
    return popup && popup->isVisible() ? popup->text() : QString();
}

bool PostedEventRuns(QWidget* window)
{
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        window, [ran] { *ran = true; }, Qt::QueuedConnection);
    return WaitFor([ran] { return *ran; }, 10000);
}

} // namespace Veridock::WizardDriver
