#pragma once

class QScreen;
class QWidget;

/// Moves a window that is not yet shown to the centre of `screen`'s
/// available area (nothing when there is no screen). Before the first show
/// the system knows no frame around the window; its own size stands in.
void centreOnScreen(QWidget& window, const QScreen* screen);
