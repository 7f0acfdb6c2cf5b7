#include "program.h"

#include "mosaic/board.h"
#include "ui/resources.h"

Program::Program(PictureLoader::Reader read)
    : design(Board::imageSize)
    , loader(Board::imageSize, std::move(read))
{
    design.begin(resources::samplePicture(), {});
    window.units().board->showDesign(design);
}
