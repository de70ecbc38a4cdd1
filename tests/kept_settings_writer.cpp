// Writes the INI file as a run of the program does, for the tests of runs at
// once and of a run killed while it writes.
//
//   kept_settings_writer PATH add PREFIX COUNT   COUNT texts to the File history, a write each
//   kept_settings_writer PATH loop PREFIX        long texts, written until killed

#include <QCoreApplication>
#include <QString>

#include "KeptSettings.h"

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList words = application.arguments();
    if (words.size() < 4) return 2;
    KeptSettings kept(words[1]);
    const QString& prefix = words[3];
    if (words[2] == "add" && words.size() == 5) {
        for (int i = 0, count = words[4].toInt(); i < count; ++i) {
            kept.addToHistory(KeptSettings::History::File, prefix + QString::number(i));
            if (!kept.writeNow()) return 1;
        }
        return 0;
    }
    if (words[2] == "loop") {
        for (int i = 0;; ++i) {
            kept.addToHistory(KeptSettings::History::Text,
                              prefix + QString::number(i) + QString(100'000, u'x'));
            kept.writeNow();
        }
    }
    return 2;
}
