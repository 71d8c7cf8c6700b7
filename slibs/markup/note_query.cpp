/*
 * Orders query records and keeps the process-wide query sequence, a single static low, high and
 * current triple that SetQuerySequenceRange narrows, NextQuerySequence advances and wraps, and the
 * save and restore pair copy whole.
 */
#include "note_query.h"

#include <tuple>

namespace
{
// Current starts at low, so the first number handed out is 2.
CQuerySequenceState querySequence = {1, 2147483647, 1};
} // namespace

bool CEntityQueryRecord::operator<(const CEntityQueryRecord& other) const
{
    // The unsigned casts sort negatives after every non-negative value: -1 compares as 4294967295.
    return std::make_tuple(static_cast<uint32_t>(m_reserved), m_document, static_cast<uint32_t>(m_noteNumber)) <
           std::make_tuple(static_cast<uint32_t>(other.m_reserved), other.m_document,
                           static_cast<uint32_t>(other.m_noteNumber));
}

void SetQuerySequenceRange(uint32_t low, uint32_t high)
{
    querySequence.low = low;
    querySequence.high = high;
    if (querySequence.current < low || querySequence.current > high)
        querySequence.current = low;
}

uint32_t NextQuerySequence()
{
    // With low 1 and high 3, the numbers run 2, 3, 2, 3.
    if (querySequence.current < querySequence.low || querySequence.current >= querySequence.high)
        querySequence.current = querySequence.low;
    return ++querySequence.current;
}

CQuerySequenceState SaveQuerySequence()
{
    return querySequence;
}

void RestoreQuerySequence(const CQuerySequenceState& state)
{
    querySequence = state;
}
