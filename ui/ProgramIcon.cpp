#include "ProgramIcon.h"

#include "PixelImage.h"

#include <QPixmap>

namespace pinpost::ui {

// The images are decoded at build time: adding them by file name would have Qt work out each
// file's format through its image plugins before the window shows.
QIcon ProgramIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(kIcon16Pixels.ToImage()));
    icon.addPixmap(QPixmap::fromImage(kIcon32Pixels.ToImage()));
    return icon;
}

} // namespace pinpost::ui
