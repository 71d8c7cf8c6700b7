// Message maps, command routing and the command user-interface state.

#include "mfc_p.h"

// The root class record has a null base, which ends every IsDerivedFrom walk, and a null factory,
// so CreateObject on it returns nullptr.
const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), nullptr, nullptr};

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const
{
    // The test uses the object's dynamic class through the virtual GetRuntimeClass, so a
    // CUserException seen as a CObject still matches RUNTIME_CLASS(CException).
    return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // The walk compares record pointers from this class up through m_pBaseClass, this class
    // included, so a class counts as derived from itself. For CUserException the chain is
    // CUserException, CException, CObject, then null.
    for (const CRuntimeClass* runtimeClass = this; runtimeClass != nullptr; runtimeClass = runtimeClass->m_pBaseClass)
    {
        if (runtimeClass == base)
        {
            return TRUE;
        }
    }
    return FALSE;
}

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

BOOL CException::GetErrorMessage(LPTSTR buffer, UINT maxLength, PUINT helpContext)
{
    // The buffer is cleared only when there is room for the terminator, and FALSE tells the caller
    // no message is available.
    if (buffer != nullptr && maxLength > 0)
    {
        buffer[0] = '\0';
    }
    if (helpContext != nullptr)
    {
        *helpContext = 0;
    }
    return FALSE;
}

void AfxThrowUserException()
{
    // The exception is thrown by pointer; each catch shown here releases it with Delete.
    throw new CUserException;
}

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The root map holds only the end marker and has no base, so every OnCmdMsg walk stops here.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, {}}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* handlerInfo)
{
    // Maps are searched from the most derived class toward the root. The first matching entry
    // wins, so a derived entry hides a base entry for the same command.
    for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
         map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr)
    {
        for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->nSig != AfxSig_end; ++entry)
        {
            // An entry matches only a WM_COMMAND with the same notification code and an id inside
            // its inclusive range nID..nLastID.
            if (entry->nMessage != WM_COMMAND || entry->nCode != static_cast<UINT>(nCode) || nID < entry->nID ||
                nID > entry->nLastID)
            {
                continue;
            }
            // With handlerInfo given, the call only asks whether a handler exists: it records the
            // target and member and runs nothing. DoUpdate relies on this.
            if (handlerInfo != nullptr)
            {
                handlerInfo->pTarget = this;
                handlerInfo->pmf = entry->pfn;
                return TRUE;
            }
            if (entry->nSig == AfxSig_vCmdUI)
            {
                CCmdUI* cmdUI = static_cast<CCmdUI*>(pExtra);
                // The flag is cleared before the handler runs. A handler that sets it makes this
                // call return FALSE, so the caller treats the update as not handled.
                cmdUI->m_bContinueRouting = FALSE;
                (this->*entry->pfn.vCmdUI)(cmdUI);
                return !cmdUI->m_bContinueRouting;
            }
            // Entries of other signatures are skipped and the search goes on through later entries
            // and base maps.
            if (entry->nSig != AfxSig_vv)
            {
                continue;
            }
            (this->*entry->pfn.vv)();
            return TRUE;
        }
    }
    return FALSE;
}

void CCmdUI::Enable(BOOL on)
{
    if (m_pMenu != nullptr)
    {
        // Disabling a menu item also grays it.
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    }
    else if (m_pOther != nullptr && !on && ::GetFocus() == m_pOther->m_hWnd)
    {
        ::SetFocus(::GetParent(m_pOther->m_hWnd));
    }
    if (m_pMenu == nullptr && m_pOther != nullptr)
    {
        m_pOther->EnableWindow(on);
    }
    // The flag tells DoUpdate that a handler already set the enabled state, so the default state
    // must not override it.
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check)
{
    if (m_pMenu != nullptr)
    {
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
    else if (m_pOther != nullptr)
    {
        // The check value goes straight to the button, so 0, 1 and 2 keep their button meanings.
        m_pOther->SendMessage(BM_SETCHECK, check);
    }
}

void CCmdUI::SetText(LPCTSTR text)
{
    if (m_pMenu != nullptr)
    {
        // ModifyMenu replaces the item's flags, so the gray, disabled and check bits are read
        // first and passed back with the new text.
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
    }
    else if (m_pOther != nullptr)
    {
        m_pOther->SetWindowText(text);
    }
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    // A null target or id 0 has nothing to update and is reported as handled.
    if (target == nullptr || m_nID == 0)
    {
        return TRUE;
    }
    // The flag is reset so that only Enable calls made during this update count.
    m_bEnableChanged = FALSE;
    BOOL handled = target->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
    // With no update handler and no Enable call, the item is enabled exactly when a command
    // handler exists. The query passes info, so that handler is found but not run.
    if (!handled && disableIfNoHandler && !m_bEnableChanged)
    {
        AFX_CMDHANDLERINFO info = {nullptr, {}};
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, nullptr, &info));
    }
    return handled;
}
