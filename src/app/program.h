#pragma once

#include "design/design.h"
#include "pictures/loader.h"
#include "pictures/saver.h"
#include "redaction/redactor.h"
#include "ui/mainwindow.h"
#include "work/worker.h"

// The running program's parts: the design, the window that shows it, the
// worker that does the slow work beside the window, the loader that brings
// pictures in, the saver that encodes large ones and the redactor that runs
// 自动打码. The window's board is a view of the design; the design begins
// with the sample picture.
struct Program {
    struct Settings {
        PictureLoader::Reader read;
        Redactor::Settings redaction;
    };
    // How the program runs: files read by picturefile::read, 自动打码 by the
    // helper installed beside it.
    static Settings defaultSettings();

    Program();
    explicit Program(Settings settings);

    Design design;
    MainWindow window;
    Worker worker;
    PictureLoader loader;
    PictureSaver saver;
    Redactor redactor;
};
