#include <QApplication>
#include <string>
#include <vector>

#include "TSearchForm.h"

int main(int argc, char* argv[]) {
    // QApplication takes its own options out of argv; the rest are ours,
    // kept as the bytes the system delivered.
    QApplication application(argc, argv);
    const std::vector<std::string> arguments(argv + 1, argv + argc);

    TSearchForm searchForm(arguments);
    searchForm.show();
    return application.exec();
}
