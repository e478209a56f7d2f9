#include "qdependent/QuitWhenShown.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace Veridock::QDependent {

namespace {

class QuitOnFirstExpose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget paints while its window handles the expose; the queued quit runs after that.
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

void QuitWhenShown(QWidget* window)
{
    QWindow* handle = window ? window->windowHandle() : nullptr;
    if (handle && !handle->isExposed())
        handle->installEventFilter(new QuitOnFirstExpose(handle));
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace Veridock::QDependent
