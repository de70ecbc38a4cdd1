#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

class QTimer;

/// What the program keeps from one run to the next, in its one file of its
/// own (INI format): the File and Text fields' histories, the external
/// program last given in the editor-selection dialog, and the sizes of the
/// editor and matching-lines windows. It never decides how a window starts:
/// what it holds is offered, not put in force.
///
/// Read once, when made. A change is written a moment later (at most once a
/// second, and at the end), only when something kept has changed, and merged
/// with what other runs have written meanwhile: under a lock beside the file
/// the file is read again, this run's changes are put over it (the entries
/// added to a history go on top of the file's, a Clear history drops what
/// came before it), and the whole is written to a new file that replaces the
/// old one only once it is complete, so an interrupted write leaves the old
/// file whole. A file that cannot be read or written never stops the program:
/// it starts with nothing kept, and each kind of failure is said once, on
/// standard error.
class KeptSettings : public QObject {
    Q_OBJECT
public:
    enum class History { File, Text };
    enum class Window { Editor, MatchingLines };

    static constexpr int MaxHistory = 20;

    /// $XDG_CONFIG_HOME/ferrit/ferrit.ini, ~/.config/ferrit/ferrit.ini by default.
    static QString defaultPath();

    explicit KeptSettings(QString path, QObject* parent = nullptr);
    /// Writes what is still to be written.
    ~KeptSettings() override;

    const QString& path() const { return m_path; }

    /// As read at the start, newest first.
    QStringList history(History which) const { return m_history[index(which)]; }
    QString externalEditor() const { return m_externalEditor; }
    /// Empty (invalid) when none is kept.
    QSize windowSize(Window which) const { return m_size[index(which)]; }

    /// `text` goes on top of the history (an equal entry moves there); an
    /// empty one is not kept.
    void addToHistory(History which, const QString& text);
    /// Both histories, here and in the file.
    void clearHistory();
    void setExternalEditor(const QString& name);
    void setWindowSize(Window which, QSize size);

    /// Writes the changes not yet written, now. False where that failed
    /// (the changes stay, for the next write).
    bool writeNow();

private:
    static int index(History which) { return static_cast<int>(which); }
    static int index(Window which) { return static_cast<int>(which); }
    void read();
    void changed();
    /// Says `message` on standard error, once for each `kind` of failure.
    void sayOnce(int kind, const QString& message);

    QString m_path;
    QTimer* m_writeTimer = nullptr;
    qint64 m_lastWrite = 0;  // monotonic milliseconds; 0 before the first
    QStringList m_history[2];
    QString m_externalEditor;
    QSize m_size[2];
    // What this run changed since its last write.
    struct HistoryChange {
        bool cleared = false;
        QStringList added;  // newest first, at most MaxHistory
    };
    HistoryChange m_historyChange[2];
    bool m_editorChanged = false;
    bool m_sizeChanged[2] = {false, false};
    bool m_said[3] = {false, false, false};
};
