#pragma once

#include <QIcon>

namespace pinpost::ui {

// The program's icon: the 16 x 16 and 32 x 32 images compiled into the program.
QIcon ProgramIcon();

} // namespace pinpost::ui
