#pragma once

// One parsed tag of the native tagged markup format: "<" KEYWORD value ... ">".
// The tag's own token is its keyword (for a plain value, the value itself);
// its children are its values and nested tags in file order, owned by it.
// Readers look children up by keyword and take them out of the tree, so that
// taking the same keyword again finds the next child of that name.

#include "markup_token.h"
#include "point_rect.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CMarkupTag;

using CMarkupTagList = std::list<std::unique_ptr<CMarkupTag>>;

class CMarkupTag : public CMarkupToken
{
public:
    // Nesting deeper than this is refused as a hostile file.
    static constexpr int maxDepth = 256;

    explicit CMarkupTag(int fixedLength = 0) : CMarkupToken(fixedLength) {}
    explicit CMarkupTag(const CMarkupToken& token) : CMarkupToken(token) {}
    CMarkupTag(const CMarkupTag&) = delete;
    CMarkupTag& operator=(const CMarkupTag&) = delete;
    CMarkupTag(CMarkupTag&&) = default;
    CMarkupTag& operator=(CMarkupTag&&) = default;

    // Parses one tag with all its children, from its "<" or from its keyword
    // when the caller has taken the "<"; at the end of input before any tag it
    // gives an empty tag whose kind is the end. Throws CMarkupException::EValid
    // for nesting deeper than maxDepth, for a counted string that the input
    // ends inside, a word past the tokenizer's bound, and for damage: a tag
    // the input ends inside (the tag's offset), a keyword that is not a word,
    // a value that is a lone character, a number with other characters glued
    // to it or a string that meets a NUL (the offset of each).
    std::istream& Read(std::istream& in);
    void Read(CMarkupBytes& in);

    // Reading a tag a child at a time, for a reader that takes the children
    // as they come rather than holding them all, with the same result:
    // BeginRead reads the keyword (the tag lying at the depth given), then
    // while AtChild, NextChild gives the next child: a value whole, or for a
    // nested tag nothing past its "<", which the caller reads (ReadNested at
    // depth + 1, or a child at a time) before it moves on with Advance.
    struct CReading
    {
        CMarkupToken token;
        bool lengthPending = false;
        int depth = 0;
        long position = -1; // of the tag's keyword
    };
    enum class Child
    {
        Value,
        Nested,
    };
    void BeginRead(CMarkupBytes& in, CReading& reading, int depth);
    static bool AtChild(const CReading& reading) { return reading.token.Text() != ">" && !reading.token.IsEnd(); }
    Child NextChild(CReading& reading, CMarkupTag& value);
    // Throws as Read does for the damage it meets.
    static void Advance(CMarkupBytes& in, CReading& reading);
    void ReadNested(CMarkupBytes& in, int depth);
    // The rest of the children after BeginRead, as Read would have read them.
    void ReadChildren(CMarkupBytes& in, CReading& reading);

    // Deletes every child and empties the keyword; value, kind and position stay.
    void Clear();

    CMarkupTagList& Children() { return m_children; }
    const CMarkupTagList& Children() const { return m_children; }

    // Whether this was parsed as a tag, "<" KEYWORD ... ">", rather than
    // copied from a plain value: a word and a nested tag without values
    // have the same text and no children.
    bool IsTag() const { return m_isTag; }

    // Lookups compare a child's text with the name byte for byte; the first
    // match in file order wins.
    CMarkupTag* FindChild(std::string_view name) const;
    // The first nested tag of that keyword, passing over plain values with
    // the same text.
    CMarkupTag* FindChildTag(std::string_view name) const;
    bool FindValues(std::string_view name, CMarkupTagList*& values);

    // Hands out the child and leaves it in place, owned by this tag.
    bool TakeChild(std::string_view name, CMarkupTag*& found);
    // Takes the child out of this tag; the caller owns it.
    bool TakeChild(std::string_view name, std::unique_ptr<CMarkupTag>& taken);

    // The take operations: false without writing any output when no child has
    // the name; otherwise they read its values into the outputs given (null
    // outputs are skipped), then delete the child whatever the result.
    // Integer outputs take integer values only; a value of another kind makes
    // the result false and is offered to the next output.
    bool TakeInts(std::string_view name, int* first, int* second = nullptr, int* third = nullptr);
    bool TakeLongs(std::string_view name, long* first, long* second = nullptr, long* third = nullptr);
    // Real outputs take reals and integers, and the words "inf", "infinity"
    // and "nan" (in any case) as the values they name.
    bool TakeReals(std::string_view name, double* first, double* second = nullptr, double* third = nullptr,
                   double* fourth = nullptr);
    // A counted point list: an integer n, then n pairs x y. Empties the list
    // first. False for a missing child, a count that is not a non-negative
    // integer, and a coordinate missing or not taken as a real output is
    // (the pairs read before it stay).
    bool TakePoints(std::string_view name, std::vector<CDPoint>& points);
    // Replaces each given output by the text of the value at its place (the
    // first four values); outputs without a value keep their content.
    bool TakeStrings(std::string_view name, std::string* first, std::string* second = nullptr,
                     std::string* third = nullptr, std::string* fourth = nullptr);
    // Appends the texts of all values to the output, nothing in between.
    bool TakeString(std::string_view name, std::string& out);

    // This value as a real output of TakeReals takes it; false, the output
    // untouched, for a value it does not take.
    bool GetReal(double& value) const;

    // When this tag's own keyword is the name and its first value an integer:
    // stores the integer and returns true.
    bool GetIntIfNamed(std::string_view name, int& value) const;
    // Whether a child's text is the decimal form of n.
    bool HasNumberedChild(int n) const;
    // The unescaped text of the second child: the string of a counted-string
    // ("SLNGTH") tag; empty when there is none.
    void GetCountedText(std::string& out) const;

private:
    template <class Input>
    void ReadTag(Input& in, bool opened, int depth);
    CMarkupTagList::iterator Find(std::string_view name);
    CMarkupTagList::const_iterator Find(std::string_view name) const;
    // The text a value contributes to TakeStrings and TakeString.
    static std::string ValueText(const CMarkupTag& value);

    template <typename Integer>
    bool TakeIntegers(std::string_view name, Integer* const (&outputs)[3]);

    CMarkupTagList m_children;
    bool m_isTag = false;
};

// The child at index (from 0), or none past the end.
CMarkupTag* ListElementAt(const CMarkupTagList& list, std::size_t index);
