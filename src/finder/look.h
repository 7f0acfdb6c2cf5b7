#pragma once

#include "faces.h"
#include "finder.h"
#include "redaction/plan.h"

#include <QImage>

// 自动打码's look at a picture, in grey: finds what must be hidden, covers it
// on a copy and judges what the cover leaves readable or recognisable, with
// the engines given (which may still be loading).
redaction::Plan lookAt(finder::Readers &readers, finder::Faces &faces, const QImage &grey);
