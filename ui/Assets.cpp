#include "Assets.h"

#include "PixelImage.h"

#include <mutex>

// The resources live in a static library: a reference from code that is surely linked keeps
// the linker from dropping them. Q_INIT_RESOURCE must be used outside any namespace.
static void InitAssetsResource() {
    Q_INIT_RESOURCE(assets);
}

namespace pinpost::ui {

void InitAssets() {
    static std::once_flag once;
    std::call_once(once, InitAssetsResource);
}

QImage BannerImage() {
    return kBannerPixels.ToImage();
}

} // namespace pinpost::ui
