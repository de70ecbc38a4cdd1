#pragma once

#include <QObject>
#include <QTimer>

class QTextDocument;

/// Makes the layout object of every line (block) of a document ahead of
/// need, a slice of about 10 ms at a time from the event loop.
///
/// When the widest line of a text control's document gets shorter (an
/// undo, a deletion), the control looks through every line for the new
/// widest, and makes the layout object of each line that has none yet: the
/// first time, for a text of a million lines loaded in parts, 200 ms and
/// 300 MiB at once. A text loaded whole by the control has them all from the
/// start. Made ahead while the text is editable, the first such edit costs
/// what every later one does.
class BlockLayoutsAhead : public QObject {
public:
    BlockLayoutsAhead(QTextDocument* document, QObject* parent);

    /// Goes on from the first line not yet done; stop() halts.
    void start();
    void stop();
    bool active() const { return m_slices.isActive(); }

private:
    void slice();

    QTextDocument* m_document;
    QTimer m_slices;
    int m_next = 0;  // the first line not yet done
};
