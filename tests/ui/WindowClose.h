#pragma once

#include <QCloseEvent>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

namespace Veridock::Test {

// Closes a shown top-level widget the way the window system does: a close event on its native
// window, not QWidget::close(). Returns whether the window accepted it.
inline bool CloseFromWindowSystem(QWidget& widget)
{
    QWindow* window = widget.windowHandle();
    if (!window)
        return false;
    QCloseEvent event;
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
}

} // namespace Veridock::Test
