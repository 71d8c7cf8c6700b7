// A second program: finds the main frame of a running one by its caption,
// brings it to the front and posts it a message with an atom naming a file.
//   mfc_instance_client <caption> <message> <file>
// Exit status: 0 handed over, 2 no program found, 1 the hand-over failed.

#include "afxwin.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        return 64;
    }
    CWnd* frame = CWnd::FindWindow(nullptr, argv[1]);
    if (frame == nullptr)
    {
        return 2;
    }
    if (!frame->SetForegroundWindow())
    {
        return 1;
    }
    ATOM atom = GlobalAddAtomA(argv[3]);
    if (atom == 0)
    {
        return 1;
    }
    BOOL posted = frame->PostMessage(static_cast<UINT>(strtoul(argv[2], nullptr, 0)), 0, atom);
    GlobalDeleteAtom(atom);
    return posted ? 0 : 1;
}
