#pragma once

#include <QString>
#include <QUrl>

// The maker's two pages, shown in the footer. The hosts are build settings.
namespace links {

QString homeHost();
QString customHost();
QUrl homeUrl();
QUrl customUrl();

} // namespace links
