#pragma once

#include <QStringList>

namespace Veridock::Test {

// Every resource path under :/branch that the application names in its code.
inline QStringList BranchPictures()
{
    return {
        ":/branch/icons/about.png",
        ":/branch/icons/button-arrow.png",
        ":/branch/icons/chrome.png",
        ":/branch/icons/default-line.png",
        ":/branch/icons/default-step.png",
        ":/branch/icons/expand-down.png",
        ":/branch/icons/expand-up.png",
        ":/branch/icons/failed.png",
        ":/branch/icons/firefox.png",
        ":/branch/icons/focus-line.png",
        ":/branch/icons/focus-step.png",
        ":/branch/icons/microsoft-edge.png",
        ":/branch/icons/opera.png",
        ":/branch/icons/smartcard-jacarta.png",
        ":/branch/icons/smartcard-rutoken.png",
        ":/branch/icons/success-step.png",
        ":/branch/icons/success.png",
        ":/branch/icons/waiting.png",
        ":/branch/icons/yandex.png",
        ":/branch/win/icons/app.ico",
    };
}

inline QStringList BranchFonts()
{
    return {
        ":/branch/fonts/ubuntu/Ubuntu-Bold.ttf",         ":/branch/fonts/ubuntu/Ubuntu-BoldItalic.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-Italic.ttf",       ":/branch/fonts/ubuntu/Ubuntu-Light.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-LightItalic.ttf",  ":/branch/fonts/ubuntu/Ubuntu-Medium.ttf",
        ":/branch/fonts/ubuntu/Ubuntu-MediumItalic.ttf", ":/branch/fonts/ubuntu/Ubuntu-Regular.ttf",
    };
}

inline QString LoaderAnimation()
{
    return QStringLiteral(":/branch/gifs/loader.gif");
}

} // namespace Veridock::Test
