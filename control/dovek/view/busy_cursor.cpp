/*
 * Shows the wait cursor and restores the previous one only once.
 */
#include "busy_cursor.h"

CBusyCursor::CBusyCursor()
{
    m_previous = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
}

void CBusyCursor::Restore()
{
    if (m_restored)
        return;
    m_restored = true;
    ::SetCursor(m_previous);
}
