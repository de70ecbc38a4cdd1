#pragma once

#include <QString>

/// A tooltip that shows a path, and below it a line of a file, as plain
/// text. The toolkit shows a tip that looks like markup as rich text (a file
/// named "<b>x" would come out bold, its tag gone), so the texts are given
/// escaped, in blocks that keep every blank and line end; the path's block is
/// laid out left to right, as a path reads, also in a right-to-left layout.
QString plainTextTip(const QString& path, const QString& line = {});
