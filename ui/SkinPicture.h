#pragma once

#include <QImage>
#include <string>

namespace pinpost::ui {

// A skin's picture `name` (PNG or JPEG, told apart by their signatures) as an image, drawn the
// same as Qt's own reader would give it (the window decodes its group-box frame with it too).
// Its size is checked from the header before any pixel is decoded. Throws pinpost::Exception
// with the user's message naming the picture when it is neither kind, damaged, or larger than
// 1024 x 1024 pixels.
QImage DecodeSkinPicture(const std::string& name, const std::string& bytes);

} // namespace pinpost::ui
