#include "resources.h"

#include <QPixmap>

namespace resources {

QImage samplePicture()
{
    return QImage(":/brimlow/sample.jpg");
}

// The cursor and the window icon are ICO files, read by the one image
// plugin that claims the suffix. A PNG would be offered to every installed
// image plugin first, loading them all (and libtiff, libwebp, libmng) while
// the window is still being built.
QCursor workCursor()
{
    return QCursor(QPixmap(":/brimlow/cursor.ico"), 16, 15);
}

QIcon programIcon()
{
    return QIcon(":/brimlow/icon.ico");
}

} // namespace resources
