#include "resources.h"

#include <QPixmap>

namespace resources {

QImage samplePicture()
{
    return QImage(":/brimlow/sample.jpg");
}

QCursor workCursor()
{
    return QCursor(QPixmap(":/brimlow/cursor.png"), 16, 15);
}

QIcon programIcon()
{
    return QIcon(":/brimlow/icon.png");
}

} // namespace resources
