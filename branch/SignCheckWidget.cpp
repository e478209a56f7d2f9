#include "branch/SignCheckWidget.h"

#include "crypto/KeyLocation.h"
#include "qdependent/Style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMovie>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Veridock::Branch {

namespace {

const char* const kLoaderAnimation = ":/branch/gifs/loader.gif";
const char* const kSuccessPicture = ":/branch/icons/success.png";
const char* const kFailedPicture = ":/branch/icons/failed.png";

const char* const kStatusStyle = "QLabel {font-weight: 400;font-size: 14px;color: #072D57;}";
const char* const kHintStyle = "QLabel {font-weight: 400;font-size: 13px;color: #557192;}";
const char* const kCardStyle =
    "QFrame#certCard {background-color: #FFFFFF;border: 1px solid;border-color: #DDE2E8;border-radius: 2px;}";
const char* const kSubjectStyle = "QLabel {font-family: Ubuntu;font-size: 14px;font-weight: 500;color: #072D57;}";
const char* const kDetailStyle = "QLabel {font-family: Ubuntu;font-size: 12px;font-weight: 400;color: #557192;}";

// The list must leave room for the messages below it inside the page's body.
constexpr int kListHeight = 236;
constexpr int kCardWidth = 500;

QString Utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

QString KeyText(const Crypto::Cert& cert)
{
    const Crypto::KeyLocation where = Crypto::KeyLocationOf(cert.keyContainer());
    if (where.reader.empty() && where.container.empty())
        return QStringLiteral("Ключ: расположение не указано");
    if (where.reader.empty())
        return QStringLiteral("Ключ: контейнер «%1»").arg(Utf8(where.container));
    if (where.container.empty())
        return QStringLiteral("Ключ: носитель «%1»").arg(Utf8(where.reader));
    return QStringLiteral("Ключ: носитель «%1», контейнер «%2»").arg(Utf8(where.reader), Utf8(where.container));
}

QLabel* Detail(QWidget* parent, const char* name, const QString& text, const char* style)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setStyleSheet(QString::fromLatin1(style));
    label->setWordWrap(true);
    // Names and containers are long and worth copying into a support request.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

SignCheckWidget::SignCheckWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("signCheck"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* statusRow = new QFrame(this);
    statusRow->setObjectName(QStringLiteral("certsStatusRow"));
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(5);
    statusLayout->setAlignment(Qt::AlignLeft);
    statusIcon = new QLabel(statusRow);
    statusIcon->setObjectName(QStringLiteral("certsStatusIcon"));
    statusIcon->setFixedSize(24, 24);
    statusText = new QLabel(statusRow);
    statusText->setObjectName(QStringLiteral("certsStatusLabel"));
    statusText->setStyleSheet(QString::fromLatin1(kStatusStyle));
    statusLayout->addWidget(statusIcon, 0, Qt::AlignLeft);
    statusLayout->addWidget(statusText, 0, Qt::AlignLeft);
    layout->addWidget(statusRow);

    hint = new QLabel(this);
    hint->setObjectName(QStringLiteral("noCertsHintLabel"));
    hint->setStyleSheet(QString::fromLatin1(kHintStyle));
    hint->setWordWrap(true);
    hint->setFixedWidth(kCardWidth);
    hint->hide();
    layout->addWidget(hint);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("certsScrollArea"));
    scroll->setAccessibleName(QStringLiteral("Сертификаты с закрытым ключом"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMaximumHeight(kListHeight);
    // As tall as its cards, up to the room there is; the page stays white around them.
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#certCards {background-color: #FFFFFF;}"));
    cards = new QWidget(scroll);
    cards->setObjectName(QStringLiteral("certCards"));
    cardsLayout = new QVBoxLayout(cards);
    cardsLayout->setContentsMargins(0, 0, 0, 6);
    cardsLayout->setSpacing(8);
    cardsLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(cards);
    scroll->hide();
    layout->addWidget(scroll);
    layout->addStretch(1);

    auto* movie = new QMovie(QString::fromLatin1(kLoaderAnimation), QByteArray(), statusIcon);
    movie->setScaledSize(statusIcon->size());
    statusIcon->setMovie(movie);
    movie->start();
    statusText->setText(QStringLiteral("Ищем сертификаты с закрытым ключом"));
}

void SignCheckWidget::SetStatus(const char* picture, const QString& text)
{
    if (QMovie* movie = statusIcon->movie()) {
        statusIcon->setMovie(nullptr);
        movie->stop();
        movie->deleteLater();
    }
    statusIcon->setPixmap(QPixmap(QString::fromLatin1(picture))
                              .scaled(statusIcon->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    statusText->setText(text);
}

void SignCheckWidget::ShowCerts(const QDependent::MetaTypes::Certs& certs)
{
    searching = false;
    while (QLayoutItem* item = cardsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* scroll = findChild<QScrollArea*>(QStringLiteral("certsScrollArea"));
    if (certs.empty()) {
        SetStatus(kFailedPicture, QStringLiteral("Сертификаты с закрытым ключом не найдены"));
        hint->setText(QStringLiteral("Подключите носитель (токен или смарт-карту) с сертификатом ЭП. Страница "
                                     "проверки всё равно откроется в браузере: на ней видно, доступен ли браузеру "
                                     "сертификат."));
        hint->show();
        scroll->hide();
        return;
    }
    SetStatus(kSuccessPicture, QStringLiteral("Найдены сертификаты с закрытым ключом: %1").arg(certs.size()));
    hint->hide();
    for (const auto& cert : certs)
        if (cert)
            cardsLayout->addWidget(BuildCard(*cert));
    scroll->show();
}

QWidget* SignCheckWidget::BuildCard(const Crypto::Cert& cert)
{
    auto* card = new QFrame(cards);
    card->setObjectName(QStringLiteral("certCard"));
    card->setStyleSheet(QString::fromLatin1(kCardStyle));
    card->setFixedWidth(kCardWidth);
    QDependent::ApplyShadow(card);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(4);
    layout->addWidget(Detail(card, "subjectLabel", Utf8(cert.name()), kSubjectStyle));
    layout->addWidget(Detail(card, "issuerLabel", QStringLiteral("Издатель: ") + Utf8(cert.issuer()), kDetailStyle));
    layout->addWidget(
        Detail(card, "validToLabel", QStringLiteral("Действителен до: ") + Utf8(cert.dateValidTo()), kDetailStyle));
    layout->addWidget(Detail(card, "keyLabel", KeyText(cert), kDetailStyle));
    return card;
}

} // namespace Veridock::Branch
