#include "resources/Resources.h"

#include <QtGlobal>
#include <QDir>

static void InitBundle()
{
    Q_INIT_RESOURCE(veridock);
    Q_INIT_RESOURCE(vendor);
}

namespace Veridock::Resources {

void Init()
{
    static const bool done = (InitBundle(), true);
    (void)done;
}

} // namespace Veridock::Resources
