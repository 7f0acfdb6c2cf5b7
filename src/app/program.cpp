#include "program.h"

#include "mosaic/board.h"
#include "ui/resources.h"

#include <QImageReader>

Program::Program(PictureLoader::Reader read)
    : design(Board::imageSize)
    , loader({Board::imageSize, Design::canvasByteBound}, std::move(read))
{
    // What a canvas may take, Qt may decode.
    QImageReader::setAllocationLimit(int(Design::canvasByteBound / 1024 / 1024));
    design.begin(resources::samplePicture(), {});
    window.units().board->showDesign(design);
}
