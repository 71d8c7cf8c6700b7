#pragma once

// One redline object of a DAF file, as the DAF reader parses it and the
// entities that DAF knows take it.

#include <string>

class CDafObject
{
public:
    CDafObject() = default;
    CDafObject(const CDafObject&) = default;
    CDafObject& operator=(const CDafObject&) = default;
    virtual ~CDafObject() = default;

    // The style words, in the order the file gives them: colour value, line
    // width index, then two words the import does not use.
    int m_colorValue = 0;
    int m_thirdStyleWord = 0;
    int m_fourthStyleWord = 0;
    int m_lineWidthIndex = 0;
    // Text objects only; fixed-size fields that may end in NUL characters.
    std::string m_title;
    std::string m_message;
    // In page units, y down. The file gives them as left, top, right, bottom.
    int m_frameLeft = 0;
    int m_frameTop = 0;
    int m_frameBottom = 0;
    int m_frameRight = 0;
    // 0 line, 1 box, 2 ellipse, 3 text.
    int m_kind = 0;
};
