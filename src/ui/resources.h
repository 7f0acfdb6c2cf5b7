#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>

// The artwork built into the program.
namespace resources {

QImage samplePicture();
QCursor workCursor();
QIcon programIcon();

} // namespace resources
