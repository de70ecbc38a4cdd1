#pragma once

#include <QStringList>
#include <string>

#include "ResultListModel.h"
#include "TSearchForm.h"

/// The search window's result list, a line each, shown and pending.
inline QStringList listedEntries(TSearchForm& form) {
    QStringList lines;
    for (int row = 0; row < form.results().lineCount(); ++row)
        lines << QString::fromStdString(std::string(form.results().line(row)));
    return lines;
}
