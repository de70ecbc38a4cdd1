#include "PluginPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Qt adds the program's directory to the plugin paths as the application
// object is made, and then applies what was changed before: an entry that
// Qt had listed and that was taken out stays out. Before the object exists,
// Qt lists only the entries of QT_PLUGIN_PATH and its own plugins: so the
// directory is named in QT_PLUGIN_PATH while Qt lists them, and taken out.
void leaveProgramDirectoryOutOfPluginPaths() {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString own = QDir(QFileInfo(program).path()).canonicalPath();
    if (program.isEmpty() || own.isEmpty()) return;
    const bool named = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray paths = qgetenv("QT_PLUGIN_PATH");
    for (const QString& path : QFile::decodeName(paths).split(u':', Qt::SkipEmptyParts))
        if (QDir(path).canonicalPath() == own) return;
    const QByteArray ownName = QFile::encodeName(own);
    qputenv("QT_PLUGIN_PATH", paths.isEmpty() ? ownName : paths + ':' + ownName);
    QStringList listed = QCoreApplication::libraryPaths();
    if (named)
        qputenv("QT_PLUGIN_PATH", paths);
    else
        qunsetenv("QT_PLUGIN_PATH");
    listed.removeAll(own);
    QCoreApplication::setLibraryPaths(listed);
}
