#pragma once

#include <Qt>
#include <string>

/// What a drag out of the result list carries, filled by the window's
/// start-drag handler. Preset to what the toolkit would offer by itself.
struct ResultDragData {
    /// The dragged entry's exact bytes: a file's path, whole.
    std::string SourceFileName;
    Qt::DropActions SupportedOps = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    /// Qt::IgnoreAction leaves the choice to the toolkit.
    Qt::DropAction DragOperation = Qt::IgnoreAction;
};
