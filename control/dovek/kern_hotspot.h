#pragma once

// A hot spot the kernel streams with a page (a type-6 article): a link with
// a target, a label and, for a page link, the page it leads to. The view
// keeps the hot spots of what it drew.

#include "point_rect.h"

#include <string>

class CKernViewBase;

class CKernHotspot
{
public:
    enum
    {
        kPageLink = 0,
    };

    // The point (page units) lies in the hit area, bounds included.
    bool HitTest(const CDPoint& point) const;
    // A page link with a view attaches its page (1-based to the view); other
    // kinds do nothing. 0.
    int Activate();
    // Kind 0, empty target and label, page 0, no view.
    void Clear();

    int m_kind = kPageLink;
    std::string m_target;
    std::string m_label;
    int m_pageIndex = 0; // 0-based
    CDRect m_rect;       // as the kernel drew it, in device pixels
    CDRect m_hitArea;    // in the page's unit square
    CKernViewBase* m_view = nullptr;
};
