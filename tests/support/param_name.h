#pragma once

// Names a parameterised suite's cases after their parameters as printed
// (a PrintTo, an operator<< or a number), in the letters and digits a case's
// name may hold: "No, then No" names NoThenNo, 32767 names 32767. CTest lists
// the cases by the names the program gives them, the same from build to build
// and what --gtest_filter takes; without a generator they are numbered.
//   INSTANTIATE_TEST_SUITE_P(Answers, ConflictTest, testing::ValuesIn(kCases), PrintedParamName());

#include <gtest/gtest.h>

#include <cctype>
#include <string>

struct PrintedParamName
{
    template <class Param>
    std::string operator()(const testing::TestParamInfo<Param>& info) const
    {
        const std::string printed = testing::PrintToString(info.param);
        // A type without a printer prints as its bytes: no name.
        if (printed.find("-byte object <") != std::string::npos)
            return std::to_string(info.index);
        std::string name;
        bool wordStart = true;
        for (char c : printed)
        {
            if (std::isalnum(static_cast<unsigned char>(c)))
            {
                name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
                wordStart = false;
            }
            else
                wordStart = true;
        }
        return name.empty() ? std::to_string(info.index) : name;
    }
};
