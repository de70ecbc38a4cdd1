#include "FerritPicture.h"

#include <array>

namespace {
// The sizes the build renders the torch in (see CMakeLists.txt).
constexpr std::array IconSizes = {16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256, 512};
constexpr int AboutSize = 40;
}  // namespace

QIcon ferritIcon() {
    QIcon icon;
    // The About picture lies on its grey square; the icon has a transparent
    // ground at every size.
    for (const int size : IconSizes)
        icon.addFile(QStringLiteral(":/ferrit/%1/ferrit.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap aboutPicture(qreal devicePixelRatio) {
    // Drawn at 40 and at 80 pixels; other ratios are scaled from the nearer.
    QIcon picture;
    picture.addFile(QStringLiteral(":/ferrit/torch.png"), QSize(AboutSize, AboutSize));
    picture.addFile(QStringLiteral(":/ferrit/torch@2x.png"), QSize(2 * AboutSize, 2 * AboutSize));
    return picture.pixmap(QSize(AboutSize, AboutSize), devicePixelRatio);
}
