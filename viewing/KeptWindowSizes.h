#pragma once

#include "KeptSettings.h"

class QWidget;

/// The sizes of the editor and matching-lines windows, kept from one run to
/// the next where the program hands over its INI file (keepIn()); without
/// one, windows open at their own size and nothing is kept.
namespace keptwindowsizes {

void keepIn(KeptSettings* kept);
/// Gives a window about to be shown the size kept for its kind, if any.
void restore(QWidget* window, KeptSettings::Window which);
/// Keeps the size of a shown window.
void keep(const QWidget* window, KeptSettings::Window which);

}  // namespace keptwindowsizes
