#pragma once

// The wizard page's texts and small rules that its three source files share.

#include <QString>

#include <string>

namespace Veridock::Branch::PageTexts {

inline const char* const kConnectionRow = "Соединение с интернетом";
inline const char* const kRootCertsRow = "Корневые сертификаты";
inline const std::string kSignCheckContext = "Veridock::Branch::CheckPCScreen::SignCheck";

inline QString SettingUp()
{
    return QStringLiteral("Выполняется настройка ПК...\nПожалуйста, не закрывайте окно программы до завершения "
                          "настройки,\nт.к. это может привести к ошибкам в работе компьютера");
}

inline QString NoConnection()
{
    return QStringLiteral("Установите соединение с Интернетом и запустите проверку заново");
}

inline QString EmptyKit()
{
    return QStringLiteral("Сервер настроек не указал программ для выбранного криптопровайдера.\nЗапустите проверку "
                          "заново или выберите другой криптопровайдер");
}

inline QString Declined(const QString& name)
{
    return QStringLiteral("Настройка ПК прервана: без данных о себе программа не может загрузить\n") + name +
           QStringLiteral(". Запустите проверку заново или выберите другой криптопровайдер");
}

inline QString RestartNeeded()
{
    return QStringLiteral("\nЧтобы завершить установку, перезагрузите компьютер.");
}

// The finished text names the provider of the kit; an unknown kit has none.
QString Configured(int kit);

} // namespace Veridock::Branch::PageTexts
