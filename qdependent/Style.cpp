#include "qdependent/Style.h"

#include <QColor>
#include <QCursor>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QPushButton>

namespace Veridock::QDependent {

namespace {

const char* ButtonStyleSheet(int kind)
{
    switch (kind) {
    case PrimaryButton:
        return "QPushButton {font-size: 13px;font-weight: 500;color: #FFFFFF;background-color: #0A7CFF;"
               "border-radius: 2px;}QPushButton:hover {background-color: #2289FF;}"
               "QPushButton:disabled {background-color: grey;}"
               "QPushButton:focus {border: 2px dotted #FFFFFF;}";
    case SecondaryButton:
        return "QPushButton {font-size: 12px;font-weight: 500;color: #0A7CFF;background: transparent;}"
               "QPushButton:hover {border-radius: 3px;background-color: #E5EEFF;}"
               // Without a border of its own the style draws its native bevel in the transparent
               // button colour, which an X11 window shows as a black box.
               "QPushButton {border: none;}"
               "QPushButton:focus {border-radius: 3px;border: 1px dotted #0A7CFF;}";
    case PlainButton:
        return "QPushButton {}";
    default:
        return nullptr;
    }
}

} // namespace

void ApplyButtonStyle(QPushButton* button, int kind)
{
    const char* styleSheet = ButtonStyleSheet(kind);
    if (!button || !styleSheet)
        return;
    button->setStyleSheet(QString::fromLatin1(styleSheet));
    button->setCursor(QCursor(Qt::PointingHandCursor));
}

void FitButtonText(QPushButton* button)
{
    if (!button)
        return;
    button->ensurePolished();
    constexpr int kRoom = 8;
    const QString text = button->text().trimmed();
    QFont font = button->font();
    int size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    const int original = size;
    while (size > 9 && QFontMetrics(font).horizontalAdvance(text) + kRoom > button->width()) {
        --size;
        font.setPixelSize(size);
    }
    if (size != original)
        button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton {font-size: %1px;}").arg(size));
}

void ApplyShadow(QWidget* widget)
{
    if (!widget)
        return;
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0x07, 0x2D, 0x57, 20));
    widget->setGraphicsEffect(shadow);
}

} // namespace Veridock::QDependent
