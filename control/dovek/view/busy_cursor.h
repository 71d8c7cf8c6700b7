#pragma once

// The wait cursor for the length of a scope: the view's paint, document
// build and print, and the control's FileName put hold one throughout.

#include <windows.h>

class CBusyCursor
{
public:
    // Shows the wait cursor, keeping the one it replaces.
    CBusyCursor();
    ~CBusyCursor() { Restore(); }
    CBusyCursor(const CBusyCursor&) = delete;
    CBusyCursor& operator=(const CBusyCursor&) = delete;

    // Puts the kept cursor back; again, it changes nothing.
    void Restore();

private:
    HCURSOR m_previous = nullptr;
    bool m_restored = false;
};
