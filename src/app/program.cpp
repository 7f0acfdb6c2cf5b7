/*
 * Builds the program's parts, hands one worker to the loader, saver and redactor, and puts the
 * sample picture on the board.
 */
#include "program.h"

#include "ui/resources.h"
#include "view/board.h"
#include "work/libexec.h"

#include <QImageReader>

Program::Settings Program::defaultSettings()
{
    return {picturefile::read, {libexecFile(QStringLiteral("brimlow-redact"))}};
}

Program::Program()
    : Program(defaultSettings())
{ }

// worker is declared before the three that are handed it, so it is built first and destroyed after
// them.
Program::Program(Settings settings)
    : loader(worker, {Design::boardSize, Design::canvasByteBound}, std::move(settings.read))
    , saver(worker)
    , redactor(worker, std::move(settings.redaction))
{
    // What a canvas may take, Qt may decode.
    QImageReader::setAllocationLimit(int(Design::canvasByteBound / 1024 / 1024));
    design.begin(resources::samplePicture(), {});
    window.units().board->showDesign(design);
}
