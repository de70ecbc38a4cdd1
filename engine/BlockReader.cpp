/*
 * Keeps one aligned allocation across readings, replaced only when either part of a request
 * outgrows it.
 */
#include "BlockReader.h"

#include <new>

void BlockBuffer::AlignedDelete::operator()(unsigned char* p) const {
    ::operator delete[](p, std::align_val_t(BlockReader::Alignment));
}

unsigned char* BlockBuffer::block(std::size_t front, std::size_t blockSize) {
    if (!m_memory || front > m_front || blockSize > m_blockSize) {
        // Freed first, so old and new are never held together; if the allocation throws, the null
        // pointer makes the next call allocate.
        m_memory.reset();
        m_memory.reset(static_cast<unsigned char*>(
            ::operator new[](front + blockSize, std::align_val_t(BlockReader::Alignment))));
        m_front = front;
        m_blockSize = blockSize;
    }
    return m_memory.get() + m_front;
}

// A block size of 0 would request no bytes, and readBlocks takes a count of 0 for the file's end.
BlockReader::BlockReader(const ContentMatcher& matcher, bool fold, std::size_t blockSize)
    : m_matcher(matcher), m_fold(fold), m_blockSize(std::max<std::size_t>(blockSize, 1)) {}
