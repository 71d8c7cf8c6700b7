#pragma once

// What an X window says of itself to a desktop, read as a task bar or a
// window manager reads it, for the tests on a display.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

// The bytes of an 8-bit property of a window and their type's name; empty
// (and no type) when the window has no such property.
struct CXTextProperty
{
    std::string type;
    std::string bytes;
};

inline CXTextProperty ReadTextProperty(::Display* x, ::Window window, const char* name)
{
    CXTextProperty read;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 4096, False, AnyPropertyType, &type, &format,
                           &count, &left, &data) == Success &&
        type != None && format == 8)
    {
        char* typeName = XGetAtomName(x, type);
        read.type = typeName != nullptr ? typeName : "";
        XFree(typeName);
        read.bytes.assign(reinterpret_cast<const char*>(data), count);
    }
    XFree(data);
    return read;
}

// The strings of WM_CLASS, NUL-separated there: the instance, then the
// class.
inline std::vector<std::string> ReadClassNames(::Display* x, ::Window window)
{
    std::vector<std::string> names;
    const std::string bytes = ReadTextProperty(x, window, "WM_CLASS").bytes;
    for (size_t start = 0; start < bytes.size();)
    {
        const size_t end = bytes.find('\0', start);
        names.push_back(bytes.substr(start, end - start));
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return names;
}

// A window's _NET_WM_PID; 0 for none.
inline long ReadProcessId(::Display* x, ::Window window)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    long id = 0;
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &left, &data) == Success &&
        data != nullptr && format == 32 && count == 1)
        id = *reinterpret_cast<const long*>(data);
    XFree(data);
    return id;
}

// The window a window is transient for; 0 for none.
inline ::Window ReadTransientFor(::Display* x, ::Window window)
{
    ::Window owner = 0;
    return XGetTransientForHint(x, window, &owner) ? owner : 0;
}
