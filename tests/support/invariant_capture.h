#pragma once

// Collects the invariant reports made while it lives, so that a test can
// assert which checks failed (and that none did).

#include "invariant.h"

#include <string>
#include <vector>

struct InvariantReport
{
    std::string text;
    std::string file;
    int line = 0;
};

class InvariantCapture
{
public:
    InvariantCapture()
    {
        m_previous = SetInvariantSink(
            [this](const char* text, const char* file, int line) {
                m_reports.push_back({text, file, line});
            });
    }
    ~InvariantCapture() { SetInvariantSink(std::move(m_previous)); }
    InvariantCapture(const InvariantCapture&) = delete;
    InvariantCapture& operator=(const InvariantCapture&) = delete;

    const std::vector<InvariantReport>& Reports() const { return m_reports; }
    bool Empty() const { return m_reports.empty(); }
    void Clear() { m_reports.clear(); }

    // The texts alone, in the order they were reported.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& r : m_reports)
            texts.push_back(r.text);
        return texts;
    }

private:
    InvariantSink m_previous;
    std::vector<InvariantReport> m_reports;
};
