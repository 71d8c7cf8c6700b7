#pragma once

// What fontconfig answered for the faces asked for, kept in the user's cache
// folder with the state of every file, folder and setting its answers
// depend on. Fontconfig reads its whole configuration at set-up, most of the
// fonts' cost at a start; a start that finds the kept answers still true
// needs none of it until it asks for a face not kept.
//
// The file, one item a line, fields apart by one space, every byte outside
// printable ASCII, a space and '%' written as "%hh":
//   keplan font matches 1
//   setting <name> <value>                 an environment setting: "=" and its
//                                          value, "-" when unset
//   source <path> <state>                  a file or folder and its state,
//                                          "-" when there is none
//   match <request> <file> <index> <weight> <slant>   fontconfig's answer;
//                                          "-" for the file when none
// Anything else makes the whole file unused.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gdi
{

struct KeptFontMatch
{
    std::string file; // empty: fontconfig matched nothing
    int index = 0;
    int weight = 0;
    int slant = 0;

    bool operator==(const KeptFontMatch& other) const
    {
        return file == other.file && index == other.index && weight == other.weight && slant == other.slant;
    }
};

class CKeptFontMatches
{
public:
    // The state of a file or folder as a source line keeps it.
    static std::string SourceState(const std::string& path);

    // Reads the text; false (and nothing kept) when any line is not one of
    // the file's.
    bool Parse(std::string_view text);
    std::string Text() const;

    // Whether every setting and source noted is as it is now.
    bool StillTrue() const;

    // Notes the settings and sources as they are now, in place of any noted.
    void NoteState(const std::vector<std::string>& settings, const std::vector<std::string>& sources);

    const KeptFontMatch* Find(const std::string& request) const;
    void Keep(const std::string& request, const KeptFontMatch& match);
    void Clear();

private:
    std::map<std::string, std::string> m_settings; // name -> value, "-" when unset
    std::map<std::string, std::string> m_sources;  // path -> state
    std::map<std::string, KeptFontMatch> m_matches;
};

} // namespace gdi
