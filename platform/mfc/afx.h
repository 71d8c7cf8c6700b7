#pragma once

// The foundation classes of the program's framework: the string, run-time
// classes, exceptions and files. An 8-bit build: TCHAR is char.

#include <windows.h>

#include <cstdio>
#include <string>

typedef char TCHAR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
#ifndef _T
#define _T(text) text
#endif
#ifndef _MAX_PATH
#define _MAX_PATH 260
#endif

class CString
{
public:
    CString() = default;
    CString(const char* text) : m_text(text != nullptr ? text : "") {}
    CString(const char* text, int length) : m_text(text != nullptr && length > 0 ? std::string(text, length) : "") {}
    CString(const std::string& text) : m_text(text) {}
    explicit CString(char ch, int repeat = 1) : m_text(repeat > 0 ? repeat : 0, ch) {}

    operator LPCTSTR() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    char GetAt(int index) const;
    void SetAt(int index, char ch);
    char operator[](int index) const { return GetAt(index); }

    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Right(int count) const;
    CString SpanExcluding(LPCTSTR charSet) const;
    CString SpanIncluding(LPCTSTR charSet) const;
    int Find(char ch, int start = 0) const;
    int Find(LPCTSTR sub, int start = 0) const;
    int ReverseFind(char ch) const;
    int Compare(LPCTSTR other) const;
    int CompareNoCase(LPCTSTR other) const;
    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();

    void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));
    // Loads the string resource of the program's resource module; false
    // (and empty) when there is none.
    BOOL LoadString(UINT id);

    // Room for at least minLength characters and the terminator; the text
    // ends at the first nul (or newLength) when released.
    LPTSTR GetBuffer(int minLength);
    LPTSTR GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

    CString& operator=(const char* text);
    CString& operator=(char ch);
    CString& operator+=(const CString& other);
    CString& operator+=(const char* text);
    CString& operator+=(char ch);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, const char* b);
    friend CString operator+(const char* a, const CString& b);
    friend CString operator+(const CString& a, char b);
    friend CString operator+(char a, const CString& b);
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }
    friend bool operator<(const CString& a, const char* b) { return a.Compare(b) < 0; }
    friend bool operator>(const CString& a, const char* b) { return a.Compare(b) > 0; }

private:
    std::string m_text;
};

class CObject;
class CArchive;

struct CRuntimeClass
{
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class, or null when it cannot be made dynamically.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(className) (const_cast<CRuntimeClass*>(&className::class##className))

#define DECLARE_DYNAMIC(className)                                                                           \
public:                                                                                                      \
    static const CRuntimeClass class##className;                                                             \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(className)                                                                         \
    DECLARE_DYNAMIC(className)                                                                               \
    static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS_(className, baseClassName, create)                                            \
    const CRuntimeClass className::class##className = {#className, static_cast<int>(sizeof(className)),      \
                                                       create, RUNTIME_CLASS(baseClassName)};                \
    CRuntimeClass* className::GetRuntimeClass() const { return RUNTIME_CLASS(className); }

#define IMPLEMENT_DYNAMIC(className, baseClassName) IMPLEMENT_RUNTIMECLASS_(className, baseClassName, nullptr)

#define IMPLEMENT_DYNCREATE(className, baseClassName)                                                        \
    CObject* className::CreateObject() { return new className; }                                             \
    IMPLEMENT_RUNTIMECLASS_(className, baseClassName, &className::CreateObject)

class CObject
{
public:
    static const CRuntimeClass classCObject;
    virtual ~CObject() = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);
    BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

// Exceptions are thrown by pointer and freed by whoever catches them, with
// Delete.
class CException : public CObject
{
    DECLARE_DYNAMIC(CException)
public:
    void Delete() { delete this; }
    virtual BOOL GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext = nullptr);
};

// Thrown by a check that has told the user already.
class CUserException : public CException
{
    DECLARE_DYNAMIC(CUserException)
};
void AfxThrowUserException();

class CArchive
{
public:
    enum Mode
    {
        store = 0,
        load = 1
    };
    explicit CArchive(Mode mode) : m_mode(mode) {}
    BOOL IsStoring() const { return m_mode == store; }
    BOOL IsLoading() const { return m_mode == load; }

private:
    Mode m_mode;
};

class CFile : public CObject
{
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    CFile() = default;
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // The share flags have no meaning here and are ignored.
    virtual BOOL Open(LPCTSTR fileName, UINT openFlags);
    virtual void Close();
    CString GetFilePath() const { return m_path; }

protected:
    FILE* m_file = nullptr;
    CString m_path;
};

class CStdioFile : public CFile
{
    DECLARE_DYNAMIC(CStdioFile)
public:
    CStdioFile() = default;
    // Reads an open stream, which the object closes.
    explicit CStdioFile(FILE* file) { m_file = file; }

    // The next line without its end: a line feed, or a carriage return and
    // line feed as a file written on Windows has them; FALSE at the end of
    // the file with nothing read.
    BOOL ReadString(CString& line);
    void WriteString(LPCTSTR text);
};
