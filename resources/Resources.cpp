#include "resources/Resources.h"

#include <QtGlobal>
#include <QDir>

static void InitBundle()
{
    Q_INIT_RESOURCE(veridock);
}

namespace Veridock::Resources {

void Init()
{
    static const bool done = (InitBundle(), true);
    (void)done;
}

} // namespace Veridock::Resources
