/*
 * PrintTo overloads that gtest picks up to print the geometry value types readably in failure
 * messages. Points print as "(x, y)" and rectangles as their x range, " x ", then their y range. A
 * double range closes with ']' and an integer range with ')'. An oriented rectangle prints its x
 * vector, y vector and displacement in that order.
 */
#pragma once

// Readable failure messages for the geometry value types.

#include "point_rect.h"

#include <ostream>

inline void PrintTo(const CDPoint& p, std::ostream* os)
{
    *os << "(" << p.X() << ", " << p.Y() << ")";
}

inline void PrintTo(const CLPoint& p, std::ostream* os)
{
    *os << "(" << p.X() << ", " << p.Y() << ")";
}

inline void PrintTo(const CDRange& r, std::ostream* os)
{
    *os << "[" << r.Low() << ", " << r.High() << "]";
}

inline void PrintTo(const CLRange& r, std::ostream* os)
{
    *os << "[" << r.Low() << ", " << r.High() << ")";
}

inline void PrintTo(const CDRect& r, std::ostream* os)
{
    // Each axis reuses the matching range overload, so a rectangle reads like "[0, 1] x [0, 2]".
    PrintTo(r.XRange(), os);
    *os << " x ";
    PrintTo(r.YRange(), os);
}

inline void PrintTo(const CLRect& r, std::ostream* os)
{
    PrintTo(r.XRange(), os);
    *os << " x ";
    PrintTo(r.YRange(), os);
}

inline void PrintTo(const CAngle& a, std::ostream* os)
{
    *os << a.Degrees() << " deg";
}

inline void PrintTo(const COrientedRect& m, std::ostream* os)
{
    *os << "{x ";
    PrintTo(m.XVector(), os);
    *os << ", y ";
    PrintTo(m.YVector(), os);
    *os << ", d ";
    PrintTo(m.Displacement(), os);
    *os << "}";
}
