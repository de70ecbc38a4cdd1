#include <QApplication>
#include <string>
#include <vector>

#include "DescriptorLimit.h"
#include "FerritPicture.h"
#include "TAboutDialog.h"
#include "TDescriptionForm.h"
#include "TEditorForm.h"
#include "TPickEditorDialog.h"
#include "TSearchForm.h"

int main(int argc, char* argv[]) {
    // QApplication takes its own options out of argv; the rest are ours,
    // kept as the bytes the system delivered.
    descriptorlimit::raise();
    QApplication application(argc, argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    // Every window, the editor windows too, carries the torch; on Wayland the
    // desktop entry names the program.
    QApplication::setWindowIcon(ferritIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("ferrit"));

    // The windows, in the order the program makes them: the search window
    // first (its creation reads the command line), then the others.
    TSearchForm searchForm(arguments);
    // Never shown: each opening of a found file makes an editor window of its own.
    TEditorForm editorForm;
    TPickEditorDialog pickEditorDialog(searchForm.useInternalEditor(), &searchForm);
    searchForm.setPickEditorDialog(&pickEditorDialog);
    // Made with the other windows. This About dialog is never shown: each
    // choice of Help, About makes one of its own.
    TAboutDialog aboutDialog(&searchForm);
    // Hidden until Help, Description or Help, To do fills it.
    TDescriptionForm descriptionForm;
    searchForm.setDescriptionForm(&descriptionForm);
    searchForm.show();
    return application.exec();
}
