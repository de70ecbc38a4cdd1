#pragma once

#include <QIcon>
#include <QPixmap>

/// The program's icon: the torch at every size it is rendered in.
QIcon ferritIcon();

/// The About picture at its natural 40 x 40, drawn for a device pixel ratio
/// (80 x 80 device pixels at a ratio of 2).
QPixmap aboutPicture(qreal devicePixelRatio);
