#include "links.h"

namespace links {

QString homeHost()
{
    return QStringLiteral(BRIMLOW_HOME_HOST);
}
QString customHost()
{
    return QStringLiteral(BRIMLOW_CUSTOM_HOST);
}

// The page is the host itself, with no path.
QUrl homeUrl()
{
    return QUrl(QStringLiteral("http://") + homeHost());
}
QUrl customUrl()
{
    return QUrl(QStringLiteral("http://") + customHost());
}

} // namespace links
