// The control's property page: made from the control's library, opened over
// controls, what Apply writes into them and what marks it dirty.

#include "keplanx_test_support.h"

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace keplanxtest
{
namespace
{

using testing::ElementsAre;
using testing::IsEmpty;

// A page site that keeps the statuses it was told.
class RecordingSite : public IPropertyPageSite
{
public:
    // Answers only IUnknown and IPropertyPageSite, with the one site pointer for both.
    STDMETHOD(QueryInterface)(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPropertyPageSite)
        {
            *object = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Only counts references. The site is a fixture member living as long as the test, so Release
    // never frees it.
    STDMETHOD_(ULONG, AddRef)() override { return ++m_references; }
    STDMETHOD_(ULONG, Release)() override { return --m_references; }
    // Records every status in order, so tests can check how often the page told the site.
    STDMETHOD(OnStatusChange)(DWORD flags) override
    {
        statuses.push_back(flags);
        return S_OK;
    }
    STDMETHOD(GetLocaleID)(LCID* locale) override
    {
        *locale = 0;
        return S_OK;
    }
    STDMETHOD(GetPageContainer)(IUnknown**) override { return E_NOTIMPL; }
    STDMETHOD(TranslateAccelerator)(MSG*) override { return S_FALSE; }

    std::vector<DWORD> statuses;

private:
    // Starts at 1 for the fixture's own reference.
    ULONG m_references = 1;
};

class ViewPropTest : public KeplanXTest
{
protected:
    // Control IDs of the page's fields: the file name, the current page and the toolbar box. The
    // file name field is also how OpenPage finds the page's window.
    static constexpr int kFileName = 201;
    static constexpr int kCurrentPage = 202;
    static constexpr int kToolbarEnabled = 203;

    // Deactivates the page, drops its objects and site, then releases it, before the base class
    // tears down the control.
    void TearDown() override
    {
        if (m_page != nullptr)
        {
            m_page->Deactivate();
            m_page->SetObjects(0, nullptr);
            m_page->SetPageSite(nullptr);
            m_page->Release();
        }
        KeplanXTest::TearDown();
    }

    // The page of the control's library, over the objects, in the container
    // window.
    void OpenPage(std::vector<IUnknown*> objects)
    {
        // RTLD_NOLOAD returns the library only if the control already loaded it. The dlclose then
        // drops only that extra reference, so get stays usable.
        void* library = dlopen(KEPLANX_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << "the control loaded it";
        using GetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
        auto get = reinterpret_cast<GetClassObject>(dlsym(library, "DllGetClassObject"));
        dlclose(library);
        ASSERT_NE(get, nullptr);
        IClassFactory* factory = nullptr;
        // The page is made through the library's class factory, as a container makes it.
        ASSERT_EQ(get(CLSID_KeplanXProp, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPropertyPage, reinterpret_cast<void**>(&m_page)),
                  S_OK);
        factory->Release();
        ASSERT_EQ(m_page->SetPageSite(&site), S_OK);
        ASSERT_EQ(m_page->SetObjects(static_cast<ULONG>(objects.size()), objects.data()), S_OK);
        RECT rect{0, 0, 375, 179};
        ASSERT_EQ(m_page->Activate(m_parent, &rect, FALSE), S_OK);
        // The page's window is the parent's child that holds the kFileName field.
        for (HWND child = GetWindow(m_parent, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT))
            if (GetDlgItem(child, kFileName) != nullptr)
                m_window = child;
        ASSERT_NE(m_window, nullptr);
    }
    void OpenPageOverControl() { OpenPage({host.Control()}); }

    // Typed into a field, as a user types.
    void Type(int id, const std::string& text)
    {
        // Focus first, then typed text, so the page sees an edit like a user's. Pump lets its
        // notifications run.
        SetFocus(GetDlgItem(m_window, id));
        StandInTypeText(text.c_str());
        Pump();
    }
    // BM_CLICK toggles the box as a mouse click does.
    void Tick() { SendMessageA(GetDlgItem(m_window, kToolbarEnabled), BM_CLICK, 0, 0); }
    HRESULT Apply()
    {
        // Pumped after Apply so work the control posts is done before the checks.
        const HRESULT hr = m_page->Apply();
        Pump();
        return hr;
    }

    // A document of three pages.
    std::string ThreePages(const std::string& name) { return WriteDocument(name, Document(3)); }

    RecordingSite site;
    IPropertyPage* m_page = nullptr;
    HWND m_window = nullptr;
};

TEST_F(ViewPropTest, ThePageDescribesItself)
{
    ASSERT_EQ(Create(), S_OK);
    OpenPageOverControl();
    PROPPAGEINFO info{};
    ASSERT_EQ(m_page->GetPageInfo(&info), S_OK);
    auto text = [](LPOLESTR wide)
    {
        // Copies the string, then frees it with CoTaskMemFree, since GetPageInfo allocates its
        // strings for the caller.
        Bstr copy{std::u16string(wide != nullptr ? wide : u"")};
        CoTaskMemFree(wide);
        return copy.Text();
    };
    EXPECT_EQ(text(info.pszTitle), "View");
    EXPECT_EQ(text(info.pszDocString), "View Properties");
    EXPECT_EQ(text(info.pszHelpFile), " ");
    EXPECT_EQ(info.size.cx, 375);
    EXPECT_EQ(info.size.cy, 178);
    // Starts as "x" so a field that writes nothing fails the check.
    char text201[8] = "x";
    GetDlgItemTextA(m_window, kFileName, text201, sizeof text201);
    EXPECT_STREQ(text201, "") << "the fields start empty";
    EXPECT_EQ(IsDlgButtonChecked(m_window, kToolbarEnabled), 0u);
    EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
}

TEST_F(ViewPropTest, WithoutAFileNameNothingIsAppliedAndThePageStaysDirty)
{
    ASSERT_EQ(Create(), S_OK);
    const std::string sheet = ThreePages("sheet.ktd");
    ASSERT_EQ(PutFileName(sheet), S_OK);
    Pump();
    ASSERT_NE(TopBar(), nullptr);
    OpenPageOverControl();
    // Only the page field is typed. With no file name, Apply puts nothing: the file name stays,
    // the page stays 1 and the top bar stays although the box is unticked.
    Type(kCurrentPage, "2");
    EXPECT_EQ(Apply(), S_OK);
    EXPECT_EQ(m_page->IsPageDirty(), S_OK);
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), sheet);
    EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), 1);
    EXPECT_NE(TopBar(), nullptr) << "the unticked box was not applied";
}

TEST_F(ViewPropTest, ApplyPutsThePageOnlyAboveZeroAndAfterTheFileName)
{
    const struct
    {
        const char* page;
        LONG shown;
    } cases[] = {{"", 1}, {"0", 1}, {"3", 3}};
    ASSERT_EQ(Create(), S_OK);
    const std::string first = ThreePages("first.ktd");
    const std::string second = ThreePages("second.ktd");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("Current Page \"") + c.page + "\"");
        ASSERT_EQ(PutFileName(first), S_OK);
        Pump();
        // Starts on page 2 of the first document, so a page applied to the old document would
        // show.
        ASSERT_EQ(Put(DISPID_KX_CURRENTPAGE, Long(2)), S_OK);
        Pump();
        ASSERT_EQ(GetLong(DISPID_KX_CURRENTPAGE), 2);
        OpenPageOverControl();
        Type(kFileName, second);
        Type(kCurrentPage, c.page);
        // Kernel calls are recorded only for the Apply.
        StandInKernelRecordCalls(1);
        EXPECT_EQ(Apply(), S_OK);
        EXPECT_EQ(GetText(DISPID_KX_FILENAME), second);
        EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), c.shown);
        EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
        // The page is the new document's: the shown one is not paged first.
        std::vector<std::string> calls;
        for (int i = 0; i < StandInKernelCallCount(); ++i)
        {
            const std::string call = StandInKernelCall(i);
            if (call.rfind("vui_attachPageNumber", 0) == 0 || call.rfind("vui_buildAutoDoc", 0) == 0)
                calls.push_back(call.substr(0, call.find('(')));
        }
        StandInKernelRecordCalls(0);
        ASSERT_FALSE(calls.empty());
        // The first paging call is building the new document, so no page number was attached to
        // the old one before the file name changed.
        EXPECT_EQ(calls.front(), "vui_buildAutoDoc");
        m_page->Deactivate();
        // Released in each round so the next round opens a fresh page. Nulling m_page keeps
        // TearDown from releasing it again.
        m_page->Release();
        m_page = nullptr;
        m_window = nullptr;
    }
}

TEST_F(ViewPropTest, TheToolbarBoxAsItStands)
{
    ASSERT_EQ(Create(), S_OK);
    const std::string sheet = ThreePages("sheet.ktd");
    OpenPageOverControl();
    ASSERT_NE(TopBar(), nullptr);
    Type(kFileName, sheet);
    EXPECT_EQ(Apply(), S_OK);
    // The box starts unticked, so applying with a file name turns the toolbar off.
    EXPECT_EQ(TopBar(), nullptr) << "unticked: the top bar goes";
    EXPECT_EQ(GetLong(DISPID_KX_TOOLBARENABLED), 0);
    // Ticking the box and applying again brings the toolbar back.
    Tick();
    EXPECT_EQ(Apply(), S_OK);
    EXPECT_NE(TopBar(), nullptr);
    EXPECT_EQ(GetLong(DISPID_KX_TOOLBARENABLED), 1);
}

TEST_F(ViewPropTest, EachFieldMarksThePageDirtyAndApplyCleansItQuietly)
{
    ASSERT_EQ(Create(), S_OK);
    OpenPageOverControl();
    Tick();
    EXPECT_EQ(m_page->IsPageDirty(), S_OK);
    // The first change tells the site dirty and validate together. 1|2 gives 3, the value in the
    // later checks.
    EXPECT_THAT(site.statuses,
                ElementsAre(static_cast<DWORD>(PROPPAGESTATUS_DIRTY | PROPPAGESTATUS_VALIDATE)));
    Type(kCurrentPage, "1");
    Type(kFileName, ThreePages("sheet.ktd"));
    // Further edits while the page stays dirty tell the site nothing more.
    EXPECT_THAT(site.statuses, ElementsAre(3u)) << "told once while it stays dirty";
    EXPECT_EQ(Apply(), S_OK);
    EXPECT_EQ(m_page->IsPageDirty(), S_FALSE);
    EXPECT_THAT(site.statuses, ElementsAre(3u)) << "cleaning tells nothing";
    Type(kCurrentPage, "2");
    // An edit after the clean Apply tells the site again.
    EXPECT_THAT(site.statuses, ElementsAre(3u, 3u));
}

TEST_F(ViewPropTest, AnObjectWithoutTheInterfaceIsSkipped)
{
    ASSERT_EQ(Create(), S_OK);
    IStream* stream = nullptr;
    // A stream lacks the control's interface. The page skips it and applies to the control.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    OpenPage({stream, host.Control()});
    const std::string sheet = ThreePages("sheet.ktd");
    Type(kFileName, sheet);
    EXPECT_EQ(Apply(), S_OK);
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), sheet);
    // The objects are dropped before the stream is released, so the page holds no pointer to it.
    m_page->SetObjects(0, nullptr);
    stream->Release();
}

TEST_F(ViewPropTest, TheWholeNameReachesTheControl)
{
    ASSERT_EQ(Create(), S_OK);
    OpenPageOverControl();
    // 300 characters: the control refuses what it could only cut.
    const std::string longName = "/" + std::string(295, 'a') + ".ktd";
    Type(kFileName, longName);
    EXPECT_EQ(Apply(), S_OK);
    // No request goes out and the file name stays empty: the name is refused whole.
    EXPECT_THAT(StandInUrlCacheRequests(), IsEmpty());
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), "");
    // A letter of the system code page reaches the file system in UTF-8.
    const std::string cafe = WriteDocument("caf\xc3\xa9.ktd", Document(1));
    // The last six bytes, the two-byte letter and ".ktd", are replaced by the letter's one-byte
    // code-page form and ".ktd".
    const std::string typed = cafe.substr(0, cafe.size() - 6) + "\xe9.ktd";
    // Cleared so the typed text is the whole field.
    SetDlgItemTextA(m_window, kFileName, "");
    Type(kFileName, typed);
    EXPECT_EQ(Apply(), S_OK);
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), cafe);
    // The document is shown in a view window.
    EXPECT_NE(ViewWindow(), nullptr);
}

} // namespace
} // namespace keplanxtest
