#pragma once

// The person's keys by name, for the tests that drive the window layer's
// keyboard: "Alt+F" (Alt held over F), "Alt", "F10", the arrows, "Return",
// "Escape", "Home", "End", "Tab", "Space", "Delete", "Backspace", a letter
// or a digit; separated by blanks.

#include "standin_user.h"

#include <cctype>
#include <sstream>
#include <string>
#include <utility>

// A key pressed and released, with Alt held for a system key.
inline void PressKey(int key, bool alt = false)
{
    if (alt)
        StandInKeyDown(VK_MENU);
    StandInKeyDown(key);
    StandInKeyUp(key);
    if (alt)
        StandInKeyUp(VK_MENU);
}

// Presses and releases each key in turn; false at a name it does not know.
inline bool PressKeys(const std::string& keys)
{
    const std::pair<const char*, int> named[] = {
        {"Left", VK_LEFT},     {"Right", VK_RIGHT},   {"Up", VK_UP},   {"Down", VK_DOWN},
        {"Return", VK_RETURN}, {"Escape", VK_ESCAPE}, {"F10", VK_F10}, {"Alt", VK_MENU},
        {"Home", VK_HOME},     {"End", VK_END},       {"Tab", VK_TAB}, {"Space", VK_SPACE},
        {"Delete", VK_DELETE}, {"Backspace", VK_BACK}};
    std::istringstream words(keys);
    std::string word;
    while (words >> word)
    {
        const bool alt = word.rfind("Alt+", 0) == 0;
        const std::string name = alt ? word.substr(4) : word;
        int key = name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))
                      ? std::toupper(static_cast<unsigned char>(name[0]))
                      : 0;
        for (const auto& [text, code] : named)
            key = name == text ? code : key;
        if (key == 0)
            return false;
        PressKey(key, alt);
    }
    return true;
}
