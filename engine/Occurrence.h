#pragma once

#include <cstddef>

#include "BlockReader.h"
#include "FileExaminer.h"

/// The search's block sink, for files and archive members alike: the text is
/// there, and nothing more is wanted.
class Occurrence {
public:
    explicit Occurrence(const FileExaminer::AbandonCheck& abandon) : m_abandon(abandon) {}
    bool matched(const ReadBlock&, std::size_t) { return false; }
    bool abandoned() { return m_abandon(); }

private:
    const FileExaminer::AbandonCheck& m_abandon;
};
