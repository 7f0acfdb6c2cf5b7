#pragma once

#include "mosaic/design.h"
#include "pictures/loader.h"
#include "pictures/saver.h"
#include "redaction/redactor.h"
#include "ui/mainwindow.h"

// The running program's parts: the design, the window that shows it, the
// loader that brings pictures in, the saver that encodes large ones and the
// redactor that finds what must be hidden. The window's board is a
// view of the design; the design begins with the sample picture.
struct Program {
    explicit Program(PictureLoader::Reader read = picturefile::read);

    Design design;
    MainWindow window;
    PictureLoader loader;
    PictureSaver saver;
    Redactor redactor;
};
