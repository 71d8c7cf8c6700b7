// The control container: a registered test control made by its class
// identifier, its members called late-bound.

#include "afxdisp.h"
#include "mfc_test_support.h"
#include "objbase.h"
#include "standin_com.h"
#include "standin_host.h"
#include "test_server.h"

#include <cstdarg>

using namespace mfctest;

namespace
{

// Each test starts COM and registers the server at TEST_SERVER_PATH through its DllRegisterServer,
// so its class identifiers and "Keplan.TestControl" resolve. The module is freed once that is
// done.
class MfcControl : public MfcTest
{
protected:
    void SetUp() override
    {
        MfcTest::SetUp();
        // Paired with the CoUninitialize in TearDown, which runs before the base fixture's
        // teardown.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        HMODULE module = LoadLibraryA(TEST_SERVER_PATH);
        ASSERT_NE(module, nullptr);
        auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer"));
        ASSERT_EQ(registerServer(), S_OK);
        FreeLibrary(module);
        // The count is taken after registration, so a test's final check finds only strings its
        // own calls left alive.
        m_bstrs = StandInLiveBstrCount();
    }
    void TearDown() override
    {
        CoUninitialize();
        MfcTest::TearDown();
    }
    size_t m_bstrs = 0;
};

// Records what InvokeHelper hands to Invoke and answers with a result.
struct Recorded
{
    DISPID id = 0;
    WORD flags = 0;
    // rgvarg holds the arguments in reverse, so VTS_I4 VTS_BSTR arrives as BSTR then I4.
    std::vector<VARTYPE> kinds; // as Invoke sees them: last first
    std::vector<LONG> longs;
    std::u16string text;
    // True only when the call has exactly one named argument and that argument is
    // DISPID_PROPERTYPUT.
    bool named = false;
    // Copied into the result by Record. The test that sets it clears it.
    VARIANT answer = {};
};

// Plays Invoke for AfxInvokeHelperV. It stores the id, the flags and each argument's type,
// collects long values, and keeps the text of the last BSTR by its length. A by-reference long
// gets 100 added, so a test can see the value written back.
HRESULT Record(void* context, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*)
{
    auto* recorded = static_cast<Recorded*>(context);
    recorded->id = id;
    recorded->flags = flags;
    recorded->named = params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
    for (UINT i = 0; i < params->cArgs; ++i)
    {
        VARIANT& argument = params->rgvarg[i];
        recorded->kinds.push_back(argument.vt);
        if (argument.vt == VT_I4)
        {
            recorded->longs.push_back(argument.lVal);
        }
        else if (argument.vt == (VT_BYREF | VT_I4))
        {
            recorded->longs.push_back(*argument.plVal);
            *argument.plVal += 100;
        }
        else if (argument.vt == VT_BSTR)
        {
            recorded->text.assign(argument.bstrVal, SysStringLen(argument.bstrVal));
        }
    }
    if (result != nullptr)
    {
        // VariantCopy gives the caller its own copy, which leaves answer intact for the test to
        // clear.
        VariantCopy(result, &recorded->answer);
    }
    return S_OK;
}

// Gathers the variable arguments the way InvokeHelper takes them and passes them on with Record as
// the invoke function and recorded as its context.
void Invoke(Recorded* recorded, DISPID id, WORD flags, VARTYPE resultType, void* result, const BYTE* paramInfo, ...)
{
    va_list list;
    va_start(list, paramInfo);
    AfxInvokeHelperV(&Record, recorded, id, flags, resultType, result, paramInfo, list);
    va_end(list);
}

// A view that calls its control in its command handlers.
class CControlView : public CWnd
{
public:
    // Created by the test as a child of this view.
    CWnd m_control;
    int m_calls = 0;

protected:
    // Asks for a member id the test control does not answer. The failure leaves the handler before
    // ++m_calls.
    afx_msg void OnUnknownMember()
    {
        LONG value = 0;
        m_control.InvokeHelper(0x4242, DISPATCH_PROPERTYGET, VT_I4, &value, nullptr);
        ++m_calls;
    }
    afx_msg void OnPage()
    {
        // Sets the control's page to 7, which the test reads back after the command.
        m_control.InvokeHelper(kDispidCurrentPage, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                               reinterpret_cast<const BYTE*>(VTS_I4), 7L);
        ++m_calls;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CControlView, CWnd)
ON_COMMAND(1, &CControlView::OnUnknownMember)
ON_COMMAND(2, &CControlView::OnPage)
END_MESSAGE_MAP()

const BYTE* Params(const char* kinds)
{
    // The VTS_ macros are string literals. InvokeHelper takes them as a BYTE pointer.
    return reinterpret_cast<const BYTE*>(kinds);
}

} // namespace

TEST_F(MfcControl, InvokeHelperPassesEachKindInOrderAndGivesEachResult)
{
    Recorded recorded;
    LONG byReference = 5;
    // The three VTS_ strings join into one parameter string matching 42, "Layer 1" and
    // &byReference.
    Invoke(&recorded, 9, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_I4 VTS_BSTR VTS_PI4), 42L, "Layer 1",
           &byReference);
    EXPECT_EQ(recorded.id, 9);
    EXPECT_EQ(recorded.flags, DISPATCH_METHOD);
    EXPECT_EQ(recorded.kinds, (std::vector<VARTYPE>{VT_BYREF | VT_I4, VT_BSTR, VT_I4})) << "last first";
    // The by-reference 5 comes first because Invoke sees the arguments last first. It is then
    // raised to 105 in byReference.
    EXPECT_EQ(recorded.longs, (std::vector<LONG>{5, 42}));
    EXPECT_EQ(recorded.text, u"Layer 1");
    EXPECT_EQ(byReference, 105) << "written back";
    EXPECT_FALSE(recorded.named);
    // The BSTR made from "Layer 1" has been freed by the time the call returns.
    EXPECT_EQ(StandInLiveBstrCount(), m_bstrs) << "what the call made is freed";

    Recorded put;
    Invoke(&put, 3, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, Params(VTS_I4), 2L);
    EXPECT_TRUE(put.named) << "a put names its value";

    Recorded none;
    Invoke(&none, 4, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_NONE));
    EXPECT_TRUE(none.kinds.empty());

    Recorded number;
    number.answer.vt = VT_I4;
    number.answer.lVal = -7;
    LONG longResult = 0;
    // A null parameter string passes no arguments. The VT_I4 answer lands in the LONG.
    Invoke(&number, 5, DISPATCH_PROPERTYGET, VT_I4, &longResult, nullptr);
    EXPECT_EQ(longResult, -7);

    Recorded text;
    text.answer.vt = VT_BSTR;
    text.answer.bstrVal = SysAllocString(u"C:\\plans\\a.mrk");
    CString stringResult;
    Invoke(&text, 6, DISPATCH_METHOD, VT_BSTR, &stringResult, nullptr);
    EXPECT_STREQ(stringResult, "C:\\plans\\a.mrk");
    VariantClear(&text.answer);

    Recorded mismatch;
    mismatch.answer.vt = VT_BSTR;
    mismatch.answer.bstrVal = SysAllocString(u"not a number");
    // A BSTR answer cannot become VT_I4, so the call throws COleException with
    // DISP_E_TYPEMISMATCH. The handler deletes it and throws an int, so EXPECT_THROW passes only
    // after the code has been checked.
    EXPECT_THROW(
        try { Invoke(&mismatch, 7, DISPATCH_PROPERTYGET, VT_I4, &longResult, nullptr); } catch (COleException* e) {
            EXPECT_EQ(e->m_sc, DISP_E_TYPEMISMATCH);
            e->Delete();
            throw 1;
        },
        int);
    // The answer strings belong to the test. Clearing them brings the count back to the snapshot.
    VariantClear(&mismatch.answer);
    EXPECT_EQ(StandInLiveBstrCount(), m_bstrs);
}

TEST_F(MfcControl, AControlIsAChildOfItsParentAndAnswersItsMembers)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "container", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    CWnd control;
    // Class identifier, license string "Keplan", child id 128. FromHandle must map the new window
    // back to this same object.
    ASSERT_TRUE(control.CreateControl(CLSID_TestControl, "Keplan", WS_VISIBLE, CRect(10, 10, 210, 110), &parent, 128));
    ASSERT_NE(control.m_hWnd, nullptr);
    EXPECT_EQ(::GetParent(control.m_hWnd), parent.m_hWnd);
    EXPECT_EQ(control.GetDlgCtrlID(), 128);
    EXPECT_EQ(parent.GetDlgItem(128), &control);
    EXPECT_EQ(CWnd::FromHandle(control.m_hWnd), &control);

    control.InvokeHelper(kDispidFileName, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, Params(VTS_BSTR), "/plans/a.dwg");
    CString fileName;
    control.InvokeHelper(kDispidFileName, DISPATCH_PROPERTYGET, VT_BSTR, &fileName, nullptr);
    EXPECT_STREQ(fileName, "/plans/a.dwg");
    control.InvokeHelper(kDispidCurrentPage, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, Params(VTS_I4), 3L);
    LONG page = 0;
    control.InvokeHelper(kDispidCurrentPage, DISPATCH_PROPERTYGET, VT_I4, &page, nullptr);
    EXPECT_EQ(page, 3);
    control.InvokeHelper(kDispidChangeView, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_NONE));

    // A member that fails throws its result.
    LONG thrown = 0;
    try
    {
        // A page of -1 makes the control fail with E_INVALIDARG, which InvokeHelper throws as a
        // COleException.
        control.InvokeHelper(kDispidCurrentPage, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, Params(VTS_I4), -1L);
    }
    catch (COleException* e)
    {
        thrown = e->m_sc;
        e->Delete();
    }
    EXPECT_EQ(thrown, E_INVALIDARG);

    // Gone: the next call is refused, not made.
    HWND window = control.m_hWnd;
    // Destroying the window clears m_hWnd. A later call then throws E_UNEXPECTED without reaching
    // the control.
    EXPECT_TRUE(control.DestroyWindow());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(control.m_hWnd, nullptr);
    thrown = 0;
    try
    {
        control.InvokeHelper(kDispidCurrentPage, DISPATCH_PROPERTYGET, VT_I4, &page, nullptr);
    }
    catch (COleException* e)
    {
        thrown = e->m_sc;
        e->Delete();
    }
    EXPECT_EQ(thrown, E_UNEXPECTED);
    parent.DestroyWindow();
    EXPECT_EQ(StandInLiveBstrCount(), m_bstrs);
}

TEST_F(MfcControl, AnUnregisteredClassIsNoControl)
{
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "container", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    CWnd control;
    // A class identifier no server registers. Creation fails and leaves neither a window nor a
    // host.
    EXPECT_FALSE(control.CreateControl("{00000000-1111-2222-3333-444444444444}", "Keplan", WS_VISIBLE,
                                       CRect(0, 0, 10, 10), &parent, 128));
    EXPECT_EQ(control.m_hWnd, nullptr);
    EXPECT_EQ(control.GetControlHost(), nullptr);
    parent.DestroyWindow();
}

TEST_F(MfcControl, AFailingCallInACommandHandlerGivesOneBoxAndTheProgramGoesOn)
{
    CControlView view;
    ASSERT_TRUE(view.CreateEx(0, nullptr, "view", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr));
    ASSERT_TRUE(view.m_control.CreateControl("Keplan.TestControl", "Keplan", WS_VISIBLE, CRect(0, 0, 100, 100),
                                             &view, 128));
    // Command 1 fails inside its handler. The user gets one box, the handler stops early, and the
    // view keeps taking commands.
    view.SendMessage(WM_COMMAND, 1);
    ASSERT_EQ(StandInMessageBoxes().size(), 1u);
    EXPECT_EQ(view.m_calls, 0) << "the handler ended at the failure";
    view.SendMessage(WM_COMMAND, 2);
    EXPECT_EQ(view.m_calls, 1);
    EXPECT_EQ(StandInMessageBoxes().size(), 1u);
    LONG page = 0;
    view.m_control.InvokeHelper(kDispidCurrentPage, DISPATCH_PROPERTYGET, VT_I4, &page, nullptr);
    EXPECT_EQ(page, 7);
    view.DestroyWindow();
}

TEST_F(MfcControl, ADispatchDriverWritesTheByReferenceLongBack)
{
    IDispatch* dispatch = nullptr;
    // The test object's IDispatch goes to the driver, and ReleaseDispatch lets it go.
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&dispatch)),
              S_OK);
    COleDispatchDriver driver(dispatch);
    LONG value = 21;
    // kDispidTwice doubles the by-reference long, 21 to 42.
    driver.InvokeHelper(kDispidTwice, DISPATCH_METHOD, VT_EMPTY, nullptr, Params(VTS_PI4), &value);
    EXPECT_EQ(value, 42);
    LONG sum = 0;
    driver.InvokeHelper(kDispidAdd, DISPATCH_METHOD, VT_I4, &sum, Params(VTS_I4 VTS_I4), 2L, 40L);
    EXPECT_EQ(sum, 42);
    driver.InvokeHelper(kDispidName, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, Params(VTS_BSTR), "plan");
    CString name;
    driver.InvokeHelper(kDispidName, DISPATCH_PROPERTYGET, VT_BSTR, &name, nullptr);
    EXPECT_STREQ(name, "plan");
    driver.ReleaseDispatch();
    EXPECT_EQ(StandInLiveBstrCount(), m_bstrs);
}

TEST_F(MfcControl, TheFrameOffersKeysToAUIActiveControlAfterItsAccelerators)
{
    CTestApp app;
    ASSERT_TRUE(app.InitApplication() && app.InitInstance());
    CWnd control;
    ASSERT_TRUE(control.CreateControl("Keplan.TestControl", "Keplan", WS_VISIBLE, CRect(0, 0, 100, 100),
                                      app.View(), 128));
    // The cases run in order, and the control stays UI-active once case two has activated it. kept
    // is the expected answer of PreTranslateMessage, and commands is what gets logged.
    struct Case
    {
        bool uiActive;
        int key;
        bool control;
        bool kept;
        std::vector<std::string> commands;
    } cases[] = {
        {false, VK_F1, false, false, {}},
        {true, VK_F1, false, true, {}}, // the control's own key
        {true, VK_F2, false, false, {}},
        {true, 'O', true, true, {"open"}}, // the frame's accelerator first
    };
    for (const Case& c : cases)
    {
        if (c.uiActive)
        {
            ASSERT_EQ(control.GetControlHost()->UIActivate(), S_OK);
        }
        Log().clear();
        StandInSetKeyState(VK_CONTROL, c.control);
        // A key-down aimed at the control's own window.
        MSG msg = {control.m_hWnd, WM_KEYDOWN, static_cast<WPARAM>(c.key), 1, 0, {0, 0}};
        EXPECT_EQ(app.PreTranslateMessage(&msg) != FALSE, c.kept) << c.key;
        EXPECT_EQ(Log(), c.commands);
    }
    // Puts Ctrl back up, so later tests start with no key held.
    StandInSetKeyState(VK_CONTROL, false);
    control.DestroyWindow();
}

TEST_F(MfcControl, AnExceptionOfTheControlIsThrownAsADispatchException)
{
    // An invoke function that fills EXCEPINFO and returns DISP_E_EXCEPTION, the way a control
    // reports its own exception.
    auto raise = [](void*, DISPID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO* exception, UINT*) -> HRESULT
    {
        exception->wCode = 1001;
        exception->bstrSource = SysAllocString(u"KeplanX");
        exception->bstrDescription = SysAllocString(u"The page number is out of range.");
        exception->scode = E_INVALIDARG;
        return DISP_E_EXCEPTION;
    };
    auto call = [&](const BYTE* paramInfo, ...)
    {
        va_list list;
        va_start(list, paramInfo);
        AfxInvokeHelperV(raise, nullptr, 3, DISPATCH_METHOD, VT_EMPTY, nullptr, paramInfo, list);
        va_end(list);
    };
    COleDispatchException* caught = nullptr;
    try
    {
        call(Params(VTS_BSTR), "argument");
    }
    catch (COleDispatchException* e)
    {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    // m_sc holds the call's result and m_scError the EXCEPINFO scode. GetErrorMessage gives the
    // description.
    EXPECT_EQ(caught->m_sc, DISP_E_EXCEPTION);
    EXPECT_EQ(caught->m_scError, E_INVALIDARG);
    EXPECT_EQ(caught->m_wCode, 1001);
    EXPECT_STREQ(caught->m_strSource, "KeplanX");
    char text[128];
    EXPECT_TRUE(caught->GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "The page number is out of range.");
    caught->Delete();
    EXPECT_EQ(StandInLiveBstrCount(), m_bstrs) << "the arguments and the exception's strings are freed";
}
