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

namespace Veridock::Test::Wizard {

namespace {

template <typename T> T* Find(QWidget* root, const QString& name)
{
    return root ? root->findChild<T*>(name) : nullptr;
}

// Key by key as a keyboard types; letters outside ASCII come as text without a key code.
void Type(QLineEdit* edit, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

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

QWidget* MainWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QStringLiteral("MainWindow") && widget->isVisible())
            return widget;
    return nullptr;
}

bool Shows(QWidget* root, const char* buttonName)
{
    auto* button = Find<QPushButton>(root, QString::fromLatin1(buttonName));
    return button && button->isVisible();
}

bool Click(QWidget* root, const QString& buttonName)
{
    auto* button = Find<QPushButton>(root, buttonName);
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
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

void FillCryptoProFormWhenShown(int* filled)
{
    QTimer::singleShot(100, [filled] {
        QWidget* form = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("CryptoProForm") && widget->isVisible())
                form = widget;
        if (!form)
            return FillCryptoProFormWhenShown(filled);
        Type(Find<QLineEdit>(form, QStringLiteral("fullNameLineEdit")), QStringLiteral("Иванов Иван"));
        Type(Find<QLineEdit>(form, QStringLiteral("companyLineEdit")), QStringLiteral("ООО Ромашка"));
        Type(Find<QLineEdit>(form, QStringLiteral("emailLineEdit")), QStringLiteral("ivan@example.org"));
        QTest::mouseClick(Find<QCheckBox>(form, QStringLiteral("licenseCheckBox")), Qt::LeftButton);
        if (Click(form, QStringLiteral("continueButton")))
            ++*filled;
    });
}

QString RowText(QWidget* window, const QString& rowName)
{
    auto* row = Find<QWidget>(window, rowName);
    auto* text = Find<QLabel>(row, QStringLiteral("textLabel"));
    return text ? text->text() : QString();
}

QString PopupText(QWidget* window, const char* popupName)
{
    auto* popup = Find<QLabel>(window, QString::fromLatin1(popupName));
    return popup && popup->isVisible() ? popup->text() : QString();
}

bool PostedEventRuns(QWidget* window)
{
    auto ran = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        window, [ran] { *ran = true; }, Qt::QueuedConnection);
    return WaitFor([ran] { return *ran; }, 10000);
}

} // namespace Veridock::Test::Wizard
