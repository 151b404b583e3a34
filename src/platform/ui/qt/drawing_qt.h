// The Qt back-end's drawing of a picture (drawing.h), for its windows.
#pragma once

#include <QImage>

#include "platform/ui/drawing.h"

namespace win {

// The drawing in an image of its size, in device pixels.
QImage DrawnImage(const TDrawing& drawing);

}  // namespace win
