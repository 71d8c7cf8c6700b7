/*
 * Files each plain parameter under the letter of the last switch seen. A switch only sets that
 * letter; 's' also sets singleInstance and goes back to '-', so the document is what follows it.
 */
#include "KeplanCommandLineInfo.h"

void CKeplanCommandLineInfo::ParseParam(const TCHAR* param, BOOL flag, BOOL)
{
    if (param == nullptr)
    {
        return;
    }
    if (flag)
    {
        m_letter = param[0];
        if (m_letter == 's')
        {
            singleInstance = true;
            m_letter = '-';
        }
        return;
    }
    switch (m_letter)
    {
        case '-':
            document = param;
            break;
        case 'f':
            listFile = param;
            break;
        case 'r':
            editMarkup = param;
            break;
        case 'o':
            reviewMarkup = param;
            break;
        default:
            break;
    }
}
