/*
 * Builds the tip as HTML, with a second block only when there is a line.
 */
#include "PlainTextTip.h"

namespace {

// Both values go into one arg() call, so a "%1" within a path stays as it is.
QString block(const QString& text, QLatin1StringView direction) {
    return QStringLiteral("<div%1 style=\"white-space:pre\">%2</div>")
        .arg(direction, text.toHtmlEscaped());
}

}  // namespace

QString plainTextTip(const QString& path, const QString& line) {
    QString tip = block(path, QLatin1StringView(" dir=\"ltr\""));
    if (!line.isEmpty()) tip += block(line, {});
    return tip;
}
