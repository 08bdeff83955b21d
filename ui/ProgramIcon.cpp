#include "ProgramIcon.h"

#include "Assets.h"

namespace pinpost::ui {

QIcon ProgramIcon() {
    InitAssets();
    QIcon icon;
    icon.addFile(QStringLiteral(":/pinpost/icon16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/pinpost/icon32.png"), QSize(32, 32));
    return icon;
}

} // namespace pinpost::ui
