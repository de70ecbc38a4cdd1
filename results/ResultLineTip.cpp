/*
 * Shows a row's text as a tip at once and adds the matching line when a job running beside it has
 * found one. show() notes the row and starts the job, whose answer comes back through arrived()
 * and is kept in m_tip, so later calls for that row reuse it. m_row, m_tip and m_lookup belong
 * together, and drop() resets all three.
 */
#include "ResultLineTip.h"

#include <QToolTip>

#include "PlainTextTip.h"
#include "ResultListBox.h"
#include "ResultListModel.h"

ResultLineTip::ResultLineTip(ResultListBox* list) : QObject(list), m_list(list) {}

ResultLineTip::~ResultLineTip() { drop(); }

void ResultLineTip::setSearch(const std::string& text, bool fold, bool archives) {
    drop();
    m_text = text;
    m_fold = fold;
    m_archives = archives;
}

void ResultLineTip::show(int row, QPoint globalPos, QRect line) {
    QWidget* viewport = m_list->viewport();
    ResultListModel* model = m_list->model();
    if (row == m_row && !m_tip.isEmpty()) {
        QToolTip::showText(globalPos, m_tip, viewport, line);
        return;
    }
    // The row stays noted even when nothing was found, so asking again for the same row starts no
    // second look-up.
    if (row != m_row) {
        drop();
        m_row = row;
        if (!m_text.empty() && model->isResult(row)) {
            // Without a thread to be had, the tip stays the path.
            m_lookup = Lookup::start(this, [finder = MatchLineFinder(m_text, m_fold),
                                            path = std::string(model->line(row)),
                                            archiveLength = model->readLength(row, m_archives)](
                                               const Lookup::Pointer& lookup) {
                const std::optional<MatchLine> found = finder.find(
                    path, [&lookup] { return lookup->dropped(); }, archiveLength);
                Lookup::post(lookup, [found](ResultLineTip* tip, const Lookup::Pointer& done) {
                    tip->arrived(done, found);
                });
            });
        }
    }
    m_globalPos = globalPos;
    m_line = line;
    QToolTip::showText(globalPos, plainTextTip(model->text(row)), viewport, line);
}

void ResultLineTip::arrived(const Lookup::Pointer& lookup, const std::optional<MatchLine>& line) {
    // An answer may still come in after drop() or a newer look-up: its job is then no longer
    // m_lookup, and it must not be shown for another row.
    if (lookup != m_lookup) return;
    m_lookup.reset();
    if (!line) return;
    m_tip = plainTextTip(m_list->model()->text(m_row),
                         QStringLiteral("line %1: ").arg(line->number) + line->text);
    // A tip hidden meanwhile is not reopened, but m_tip waits for the next show().
    if (QToolTip::isVisible()) QToolTip::showText(m_globalPos, m_tip, m_list->viewport(), m_line);
}

void ResultLineTip::pointerAt(int row) {
    if (row != m_row) drop();
}

void ResultLineTip::drop() {
    if (m_lookup) m_lookup->letGo();
    m_lookup.reset();
    m_row = -1;
    m_tip.clear();
}
