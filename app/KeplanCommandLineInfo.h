#pragma once

// The program's command line: a document, and switches that name a list
// file (-f), a markup to edit (-r) and one to review (-o), and ask for a
// single instance (-s). A switch's letter holds for the parameters after
// it, so a later one replaces an earlier; parameters of other letters are
// dropped.

#include <afxwin.h>

class CKeplanCommandLineInfo : public CCommandLineInfo
{
public:
    CString listFile;
    CString editMarkup;
    CString reviewMarkup;
    CString document;
    bool singleInstance = false;

    void ParseParam(const TCHAR* param, BOOL flag, BOOL last) override;

private:
    char m_letter = '-';
};
