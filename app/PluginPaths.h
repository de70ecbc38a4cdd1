#pragma once

/// Qt looks for plugins in the program's own directory as well as in its
/// installation and QT_PLUGIN_PATH, for programs shipped with their plugins
/// beside them; ferrit, installed among the system's programs, has none
/// there. Called before the application object is made, this leaves that
/// directory out, unless QT_PLUGIN_PATH names it.
void leaveProgramDirectoryOutOfPluginPaths();
