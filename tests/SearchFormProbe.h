#pragma once

#include <QLineEdit>
#include <cstdint>
#include <string>

#include "SearchCriteria.h"
#include "TSearchForm.h"

/// What tests may see of the search window's state that no control shows,
/// and leaving a date field without moving the focus. Everything else a test
/// reaches through the window's controls.
class SearchFormProbe {
public:
    explicit SearchFormProbe(TSearchForm& form) : m_form(form) {}

    /// The counters of the last run.
    SearchCounters counters() const {
        return {m_form.DirCount, m_form.FileCount, m_form.MatchCount};
    }
    /// The text and pattern the last run searched with.
    const std::string& searchString() const { return m_form.m_criteria.SearchString; }
    const std::string& searchMask() const { return m_form.m_criteria.SearchMask; }

    bool useInternalEditor() const { return m_form.UseInternalEditor; }
    bool showFileDate() const { return m_form.ShowFileDT; }
    bool showFileSize() const { return m_form.ShowFileSize; }

    /// The date fields' template, mask and hint from the national settings.
    const std::string& dateTemplate() const { return m_form.DTTemplate; }
    const std::string& dateMask() const { return m_form.DTMask; }
    const std::string& dateHint() const { return m_form.DTHint; }

    /// The date bounds in force: whether each is on, and its packed value.
    bool afterInForce() const { return m_form.m_criteria.CheckAfterDT; }
    bool beforeInForce() const { return m_form.m_criteria.CheckBeforeDT; }
    std::uint32_t after() const { return m_form.m_criteria.AfterDT; }
    std::uint32_t before() const { return m_form.m_criteria.BeforeDT; }

    /// The entry the search reported last as being looked at.
    const std::string& lookingAt() const { return m_form.m_lookingAt; }

    /// The field the focus is being brought back to, if any.
    const QLineEdit* restoringFocus() const { return m_form.RestoringFocus; }

    /// Validates a date field as leaving it does: 0, or the 1-based position
    /// of the first offending character.
    int validate(QLineEdit* field) { return m_form.MaskEditValidateDateTime(field); }

private:
    TSearchForm& m_form;
};
