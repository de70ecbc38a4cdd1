#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "DescriptorLimit.h"
#include "DisplayToShowOn.h"
#include "FerritPicture.h"
#include "FixedSizeWindowsUnmaximized.h"
#include "KeptPoolThreads.h"
#include "KeptSettings.h"
#include "KeptWindowSizes.h"
#include "LocalTimeZone.h"
#include "MemoryLimit.h"
#include "OutOfMemoryExit.h"
#include "PluginPaths.h"
#include "StartupCommandLine.h"
#include "TAboutDialog.h"
#include "TDescriptionForm.h"
#include "TEditorForm.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"
#ifdef FERRIT_TEST_SEAMS
#include "ScriptedSearch.h"
#endif

int main(int argc, char* argv[]) {
    // --help and --version need no display, so they are answered before the
    // toolkit starts.
    const StartupCommandLine command = readStartupCommandLine({argv + 1, argv + argc});
    if (command.action == StartupCommandLine::Action::PrintVersion) {
        std::printf("ferrit %s\n", FERRIT_VERSION);
        return 0;
    }
    if (command.action == StartupCommandLine::Action::PrintHelp) {
        // By its name, as a user types it: an absolute path would name the
        // build tree or one installation.
        std::fputs(startupUsage("ferrit-find").c_str(), stdout);
        return 0;
    }

    // QApplication takes its own options out of the words before "--"; the
    // rest are ours, kept as the bytes the system delivered. What follows
    // "--" the toolkit never sees: a folder named "-reverse" stays a folder.
    int optionArgc = 1 + command.optionWords;
    // Without a display the toolkit aborts with a text that blames the
    // installation; ferrit says what is missing instead.
    const NamedDisplay display = namedDisplay({argv + 1, argv + optionArgc});
    if (!display.any()) {
        std::fputs(NoDisplayMessage, stderr);
        return 1;
    }
    outofmemory::endWhenExhausted("ferrit: not enough memory to go on\n");
    descriptorlimit::raise();
    descriptorlimit::reserveTable();
    // For every thread of the process, the toolkit's and the search's: made
    // once, before any is started.
    memorylimit::fitThreadsToLimit();
    localtimezone::readOnce();
    leaveProgramDirectoryOutOfPluginPaths();
    std::optional<UnopenedDisplayExit> unopenedDisplayExit(display);
    QApplication application(optionArgc, argv);
    unopenedDisplayExit.reset();
    memorylimit::keepPoolThreads();
    std::vector<std::string> arguments(argv + 1, argv + optionArgc);
    arguments.insert(arguments.end(), command.literal.begin(), command.literal.end());
    // Every window, the editor windows too, carries the torch. The desktop
    // pairs the windows with their entry by this name (the app id on Wayland,
    // the class hint on X11): the entry's file name, the AppStream id.
    QApplication::setWindowIcon(ferritIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ferrit.Ferrit"));
    // Outlives the windows it watches: the three of fixed size, the search
    // window, the editor-selection dialog and each About dialog, each handed
    // to it as it is made.
    FixedSizeWindowsUnmaximized fixedSizeWindowsUnmaximized;
    // The program's one file of its own, read now and written as what it
    // keeps changes; it outlives the windows that add to it.
    KeptSettings kept(KeptSettings::defaultPath());
    keptwindowsizes::keepIn(&kept);

    // The windows, in the order the program makes them: the search window
    // first (its creation reads the command line), then the others.
    TSearchForm searchForm(arguments);
    fixedSizeWindowsUnmaximized.watch(&searchForm);
    QObject::connect(&searchForm, &TSearchForm::aboutDialogMade, &fixedSizeWindowsUnmaximized,
                     &FixedSizeWindowsUnmaximized::watch);
    // Never shown: each opening of a found file makes an editor window of its own.
    TEditorForm editorForm;
    TPickEditorDialog pickEditorDialog(searchForm.useInternalEditor(), &searchForm);
    fixedSizeWindowsUnmaximized.watch(&pickEditorDialog);
    searchForm.setPickEditorDialog(&pickEditorDialog);
    searchForm.setKeptSettings(&kept);
    // Made with the other windows. This About dialog is never shown: each
    // choice of Help, About makes one of its own.
    TAboutDialog aboutDialog(&searchForm);
    // Hidden until Help, Description or Help, To do fills it.
    TDescriptionForm descriptionForm;
    searchForm.setDescriptionForm(&descriptionForm);
    searchForm.show();
#ifdef FERRIT_TEST_SEAMS
    scriptSearchAtStart(searchForm);
#endif
    return application.exec();
}
