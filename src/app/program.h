#pragma once

#include "mosaic/design.h"
#include "pictures/loader.h"
#include "pictures/saver.h"
#include "ui/mainwindow.h"

// The running program's parts: the design, the window that shows it, the
// loader that brings pictures in and the saver that encodes large ones. The window's board is a
// view of the design; the design begins with the sample picture.
struct Program {
    explicit Program(PictureLoader::Reader read = picturefile::read);

    Design design;
    MainWindow window;
    PictureLoader loader;
    PictureSaver saver;
};
