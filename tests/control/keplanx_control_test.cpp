// The control object: made by its class through the registry, hosted,
// showing a document; its persistence, bands, drawing and keys.

#include "keplanx_test_support.h"

#include <standin.h>
#include <wingdi.h>

#include <cstdint>
#include <cstring>
#include <map>

namespace keplanxtest
{
namespace
{

// The view's zoom-in command.
constexpr WPARAM kZoomIn = 32778;

// Counts the client-area pixels equal to colour, reading each one through StandInWindowPixel. The
// client rectangle starts at 0,0, so right and bottom are the width and height; a 100 by 50 client
// area means 5000 reads.
int CountPixels(HWND window, COLORREF colour)
{
    RECT client{};
    GetClientRect(window, &client);
    int count = 0;
    for (int y = 0; y < client.bottom; ++y)
        for (int x = 0; x < client.right; ++x)
            count += StandInWindowPixel(window, x, y) == colour ? 1 : 0;
    return count;
}

// A memory context over a 32-bit bitmap, filled with one colour.
class Canvas
{
public:
    // Builds a 32-bit DIB section and selects it into a new memory context, then fills all of it
    // with fill. Tests compare this fill with what the control paints later to see which pixels it
    // touched.
    Canvas(int width, int height, COLORREF fill) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height makes the bitmap top-down, so row 0 is the top row, matching the y
        // that GetPixel uses in Pixels.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The object this replaces is kept so the destructor can select it back before the bitmap
        // is deleted. GDI will not delete a bitmap that is still selected into a context.
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, width, height};
        // The brush is needed only for FillRect, so it is deleted right after the fill.
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    // Reverses the constructor's order: restore the old object, then free the bitmap, then the
    // context.
    ~Canvas()
    {
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // Copying is deleted because two copies would free the same context and bitmap handles.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return m_dc; }
    RECT Bounds() const { return RECT{0, 0, m_width, m_height}; }
    // Returns the pixels row by row, top row first, so pixel (x, y) is at index y * width + x. A
    // 160 by 60 canvas gives 9600 entries.
    std::vector<COLORREF> Pixels() const
    {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                pixels.push_back(GetPixel(m_dc, x, y));
        return pixels;
    }
    // Builds a new Pixels() vector on each call, so the count is of the canvas as it is at that
    // moment.
    int Count(COLORREF colour) const
    {
        int count = 0;
        for (COLORREF pixel : Pixels())
            count += pixel == colour ? 1 : 0;
        return count;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

// The picture the control draws when it cannot show its document: its
// background with one line of text in its middle.
std::vector<COLORREF> FallbackPicture(int width, int height, COLORREF background, const char* text)
{
    // Draws the reference picture the same way the control is expected to: fill with background,
    // then one centred line of text. The context's default font and text colour are used.
    // TRANSPARENT stops the text cell from painting over the background, so only the glyph pixels
    // change.
    Canvas canvas(width, height, background);
    RECT bounds = canvas.Bounds();
    SetBkMode(canvas.Dc(), TRANSPARENT);
    DrawTextA(canvas.Dc(), text, -1, &bounds, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return canvas.Pixels();
}

// Reads a whole stream into a vector. The size comes from Stat, and the stream is rewound before
// the read and again after it, so a later Load or read starts at byte 0. STATFLAG_NONAME asks Stat
// not to allocate a name.
std::vector<BYTE> StreamBytes(IStream* stream)
{
    STATSTG status{};
    stream->Stat(&status, STATFLAG_NONAME);
    std::vector<BYTE> bytes(static_cast<size_t>(status.cbSize.QuadPart));
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return bytes;
}

// The properties of a saved stream, after the version and extent: the
// type of each, in order.
std::vector<VARTYPE> SavedTypes(const std::vector<BYTE>& bytes)
{
    std::vector<VARTYPE> types;
    // Skips 4 bytes of version and 8 bytes of extent before the first property.
    size_t at = 4 + 8;
    while (at + 2 <= bytes.size())
    {
        // Each property starts with its VARTYPE as two little-endian bytes.
        const VARTYPE type = static_cast<VARTYPE>(bytes[at] | bytes[at + 1] << 8);
        types.push_back(type);
        at += 2;
        // A string value is a 4-byte count of UTF-16 units followed by the units. A count of
        // 0xFFFFFFFF has no units after it. For example, "ab" takes 2 + 4 + 4 = 10 bytes. Any
        // other type is taken to have a 4-byte value.
        if (type == VT_BSTR)
        {
            uint32_t count = 0;
            std::memcpy(&count, &bytes[at], 4);
            at += 4 + (count == 0xFFFFFFFF ? 0 : count * 2);
        }
        else
            at += 4;
    }
    return types;
}

// An in-memory storage of named streams, as a container keeps a control.
class MemoryStorage final : public IStorage
{
public:
    // Answers only IUnknown and IStorage, adding a reference for the caller. Any other interface
    // gets a null pointer and E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IStorage)
        {
            *object = static_cast<IStorage*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // AddRef and Release only count. Release never deletes, so the object lives for its scope, as
    // with the stack object in the property bag test.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_references; }
    // Each call makes a new stream in global memory, stores it in the map under name and adds a
    // second reference for the caller. The map's reference is dropped in the destructor.
    HRESULT STDMETHODCALLTYPE CreateStream(LPCOLESTR name, DWORD, DWORD, DWORD, IStream** stream) override
    {
        IStream* created = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &created);
        m_streams[name] = created;
        created->AddRef();
        *stream = created;
        return S_OK;
    }
    // Rewinds the stored stream before handing it out, because a Save leaves the position at the
    // end and a Load reads from the current position. An unknown name gives E_FAIL.
    HRESULT STDMETHODCALLTYPE OpenStream(LPCOLESTR name, void*, DWORD, DWORD, IStream** stream) override
    {
        auto found = m_streams.find(name);
        if (found == m_streams.end())
            return E_FAIL;
        LARGE_INTEGER start{};
        found->second->Seek(start, STREAM_SEEK_SET, nullptr);
        found->second->AddRef();
        *stream = found->second;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateStorage(LPCOLESTR, DWORD, DWORD, DWORD, IStorage**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OpenStorage(LPCOLESTR, IStorage*, DWORD, LPOLESTR*, DWORD, IStorage**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CopyTo(DWORD, const IID*, LPOLESTR*, IStorage*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override
    {
        return E_NOTIMPL;
    }
    // Commit, SetClass and SetStateBits succeed without doing anything, so a Save that calls them
    // does not fail.
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DestroyElement(LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenameElement(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetElementTimes(LPCOLESTR, const void*, const void*, const void*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetClass(REFCLSID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetStateBits(DWORD, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

    // Releases the reference each stored stream holds from CreateStream.
    ~MemoryStorage()
    {
        for (auto& [name, stream] : m_streams)
            stream->Release();
    }
    // Returns the stored stream without adding a reference. The pointer is valid only while this
    // storage lives.
    IStream* Find(const std::u16string& name) const
    {
        auto found = m_streams.find(name);
        return found != m_streams.end() ? found->second : nullptr;
    }

private:
    // Starts at 1 for the creator's own reference.
    ULONG m_references = 1;
    // Streams by name, each holding one reference taken in CreateStream.
    std::map<std::u16string, IStream*> m_streams;
};

class KeplanXControl : public KeplanXTest
{
protected:
    // A control over a document of that many pages, its first paint done.
    void ShowDocument(int pages = 2)
    {
        // ASSERT inside a void helper returns only from the helper. The test body goes on unless
        // it checks HasFatalFailure.
        ASSERT_EQ(Create(), S_OK);
        ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(pages))), S_OK);
        // Pump lets the first paint run. A view window exists only after that, which the next line
        // checks.
        Pump();
        ASSERT_NE(ViewWindow(), nullptr);
    }

    // A control's saved properties: FileName (and SRC) a document of two
    // pages, the second page shown, a black background, no tool bar.
    std::vector<BYTE> SavedControl(std::string* path = nullptr)
    {
        // EXPECT is used, not ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        const std::string document = WriteDocument("saved.ktd", Document(2));
        if (path != nullptr)
            *path = document;
        std::vector<BYTE> bytes;
        EXPECT_EQ(Create(), S_OK);
        EXPECT_EQ(PutFileName(document), S_OK);
        Pump();
        // These puts come after the first Pump so that CurrentPage 2 reaches a document that is
        // already attached.
        EXPECT_EQ(Put(DISPID_KX_CURRENTPAGE, Long(2)), S_OK);
        EXPECT_EQ(Put(DISPID_KX_BACKCOLOR, Long(0)), S_OK);
        EXPECT_EQ(Put(DISPID_KX_TOOLBARENABLED, Long(0)), S_OK);
        Pump();
        CComQIPtr<IPersistStreamInit> persist(host.Control());
        EXPECT_EQ(persist->IsDirty(), S_OK) << "a new name was put";
        CComPtr<IStream> stream;
        CreateStreamOnHGlobal(nullptr, TRUE, &stream);
        // Saving with the clear-dirty flag TRUE turns IsDirty from S_OK to S_FALSE, which the next
        // line checks.
        EXPECT_EQ(persist->Save(stream, TRUE), S_OK);
        EXPECT_EQ(persist->IsDirty(), S_FALSE);
        bytes = StreamBytes(stream);
        // The bytes are copied out before the control is closed, so the result does not depend on
        // the control.
        CloseControl();
        return bytes;
    }
};

TEST_F(KeplanXControl, ShowsADocument)
{
    ShowDocument(1);
    // A one-page document whose page shows a red line; more than 50 red pixels in the view window
    // show it was drawn.
    EXPECT_GT(CountPixels(ViewWindow(), RGB(255, 0, 0)), 50) << "the red line across the page";
    EXPECT_EQ(GetLong(DISPID_KX_TOTALPAGES), 1);
    EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), 1);
}

TEST_F(KeplanXControl, SavesItsPropertiesInMapOrderAndLoadsThemBack)
{
    std::string path;
    const std::vector<BYTE> saved = SavedControl(&path);
    // The order follows the property map: two strings for FileName and SRC, then I4, UI4 and I4
    // for CurrentPage, BackColor and ToolbarEnabled.
    const std::vector<VARTYPE> expected{VT_BSTR, VT_BSTR, VT_I4, VT_UI4, VT_I4};
    EXPECT_EQ(SavedTypes(saved), expected) << "FileName, SRC, CurrentPage, BackColor, ToolbarEnabled";

    // Loaded, the file is fetched for FileName and again for SRC, and the
    // view is built once, when the window comes.
    StandInClearUrlCacheRequests();
    // The URL cache requests are cleared and kernel calls are recorded from here, so only the
    // load's fetches and view builds are counted.
    StandInKernelRecordCalls(1);
    CComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    // Write leaves the position at the end, so the stream is rewound before Create loads from it.
    stream->Write(saved.data(), static_cast<ULONG>(saved.size()), nullptr);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(Create(true, stream), S_OK);
    // Both string properties name the same file, so the same path is fetched twice, in property
    // order.
    EXPECT_EQ(StandInUrlCacheRequests(), (std::vector<std::string>{path, path}));
    EXPECT_EQ(KernelCalls("vui_buildAutoDoc"), 1);
    StandInKernelRecordCalls(0);
    // Checked before Pump: the saved ToolbarEnabled 0 was applied before the window existed, so no
    // top bar was made.
    EXPECT_EQ(TopBar(), nullptr) << "ToolbarEnabled 0 came before the window";
    Pump();
    EXPECT_EQ(GetText(DISPID_KX_FILENAME), path);
    EXPECT_EQ(GetText(DISPID_KX_SRC), path);
    EXPECT_EQ(GetLong(DISPID_KX_BACKCOLOR), 0);
    EXPECT_EQ(GetLong(DISPID_KX_TOOLBARENABLED), 0);
    EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), 2) << "the saved page, once the document is attached";

    CComQIPtr<IPersistStreamInit> persist(host.Control());
    CComPtr<IStream> again;
    CreateStreamOnHGlobal(nullptr, TRUE, &again);
    // Saving the loaded control must give back exactly the first save's bytes, so nothing is lost
    // or reordered in a load.
    ASSERT_EQ(persist->Save(again, TRUE), S_OK);
    EXPECT_EQ(StreamBytes(again), saved) << "saved, loaded and saved again: the same bytes";
}

TEST_F(KeplanXControl, PropertyBagAndStorageCarryTheSameProperties)
{
    std::string path;
    const std::vector<BYTE> saved = SavedControl(&path);
    // The same state is rebuilt by hand. CurrentPage is put only after a Pump, when the document
    // is attached.
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(path), S_OK);
    ASSERT_EQ(Put(DISPID_KX_BACKCOLOR, Long(0)), S_OK);
    ASSERT_EQ(Put(DISPID_KX_TOOLBARENABLED, Long(0)), S_OK);
    Pump();
    ASSERT_EQ(Put(DISPID_KX_CURRENTPAGE, Long(2)), S_OK);
    Pump();

    CComPtr<CStandInPropertyBag> bag;
    bag.Attach(CStandInPropertyBag::Create());
    CComQIPtr<IPersistPropertyBag> persistBag(host.Control());
    ASSERT_EQ(persistBag->Save(bag, TRUE, TRUE), S_OK);
    // The bag gets the extent as _cx and _cy first, then the five properties in the same order as
    // the stream.
    const std::vector<std::u16string> names{u"_cx",         u"_cy",       u"FileName",      u"SRC",
                                            u"CurrentPage", u"BackColor", u"ToolbarEnabled"};
    EXPECT_EQ(bag->Names(), names);

    MemoryStorage storage;
    CComQIPtr<IPersistStorage> persistStorage(host.Control());
    // Saving into storage with FALSE for same-as-load writes a Contents stream whose bytes must
    // equal the stream save.
    ASSERT_EQ(persistStorage->Save(&storage, FALSE), S_OK);
    ASSERT_NE(storage.Find(u"Contents"), nullptr);
    EXPECT_EQ(StreamBytes(storage.Find(u"Contents")), saved) << "the stream's layout in the storage";
    CloseControl();

    const struct
    {
        const char* what;
        bool fromBag;
    } loads[] = {{"property bag", true}, {"storage", false}};
    // Each load source is tried on a new control, and each must fetch the file twice and restore
    // the same values.
    for (const auto& load : loads)
    {
        SCOPED_TRACE(load.what);
        StandInClearUrlCacheRequests();
        if (load.fromBag)
            ASSERT_EQ(Create(true, nullptr, bag), S_OK);
        else
        {
            // Load through IPersistStorage is called by hand on a control that Create left without
            // a load.
            ASSERT_EQ(Create(false), S_OK);
            CComQIPtr<IPersistStorage> persist(host.Control());
            ASSERT_EQ(persist->Load(&storage), S_OK);
        }
        EXPECT_EQ(StandInUrlCacheRequests(), (std::vector<std::string>{path, path}));
        EXPECT_EQ(GetText(DISPID_KX_FILENAME), path);
        EXPECT_EQ(GetLong(DISPID_KX_BACKCOLOR), 0);
        EXPECT_EQ(GetLong(DISPID_KX_TOOLBARENABLED), 0);
        CloseControl();
    }
}

TEST_F(KeplanXControl, ToolbarEnabledBeforeTheWindowIsKeptAndAnswersSFalse)
{
    ASSERT_EQ(Create(false), S_OK);
    // Before the window exists the put answers S_FALSE, but the value is kept, as the following
    // get shows, and later applies when the window is made.
    EXPECT_EQ(Put(DISPID_KX_TOOLBARENABLED, Long(0)), S_FALSE);
    EXPECT_EQ(GetLong(DISPID_KX_TOOLBARENABLED), 0);
    EXPECT_EQ(Put(DISPID_KX_TOOLBARENABLED, Long(1)), S_FALSE);
    EXPECT_EQ(GetLong(DISPID_KX_TOOLBARENABLED), 1);
}

TEST_F(KeplanXControl, BandsOfTheToolBarsAndTheView)
{
    ShowDocument();
    // The top bar is 30 pixels high at the top, the markup bar is 30 pixels high at the bottom,
    // and the view fills what is left. With both bars the view spans kHeight - 60 pixels.
    const RECT control{0, 0, kWidth, kHeight};
    const int band = 30;
    struct Case
    {
        const char* what;
        bool top;
        bool markup;
        RECT view;
    };
    const Case cases[] = {
        {"both", true, true, {0, band, kWidth, kHeight - band}},
        {"top only", true, false, {0, band, kWidth, kHeight}},
        {"markup only: the view from 0", false, true, {0, 0, kWidth, kHeight - band}},
        {"none", false, false, control},
    };
    // The cases run in order on one control, so each one switches bars on or off starting from the
    // previous case's state.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.top)
            Put(DISPID_KX_TOOLBARENABLED, Long(1));
        else
            Put(DISPID_KX_TOOLBARENABLED, Long(0));
        if (c.markup)
            Seam().CreateMarkupToolBar(1);
        else
            Seam().DestroyMarkupToolBar();
        // Pump lets the layout after the bar changes finish before the rectangles are read.
        Pump();
        ASSERT_EQ(TopBar() != nullptr, c.top);
        ASSERT_EQ(MarkupBar() != nullptr, c.markup);
        if (c.top)
        {
            EXPECT_EQ(ChildRect(TopBar()), RectText({0, 0, kWidth, band}));
        }
        if (c.markup)
        {
            EXPECT_EQ(ChildRect(MarkupBar()), RectText({0, kHeight - band, kWidth, kHeight}));
        }
        EXPECT_EQ(ChildRect(ViewWindow()), RectText(c.view));
    }

    // Resizing the control lays the bands out again.
    Put(DISPID_KX_TOOLBARENABLED, Long(1));
    // Both bars are made again before the resize so that all three bands get laid out.
    Seam().CreateMarkupToolBar(1);
    CComQIPtr<IOleInPlaceObject> inPlace(host.Control());
    // A 300 by 200 rectangle. Child rectangles are relative to the control window, so they start
    // at 0. The top bar becomes {0,0,300,30}, the markup bar {0,170,300,200} and the view
    // {0,30,300,170}.
    RECT smaller{10, 10, 310, 210};
    ASSERT_EQ(inPlace->SetObjectRects(&smaller, &smaller), S_OK);
    EXPECT_EQ(ChildRect(TopBar()), RectText({0, 0, 300, band}));
    EXPECT_EQ(ChildRect(MarkupBar()), RectText({0, 200 - band, 300, 200}));
    EXPECT_EQ(ChildRect(ViewWindow()), RectText({0, band, 300, 200 - band}));
}

TEST_F(KeplanXControl, RemovingTheTopBarKeepsTheMarkupBarAtTheBottom)
{
    ShowDocument();
    Seam().CreateMarkupToolBar(1);
    ASSERT_NE(TopBar(), nullptr);
    // With the top bar gone, the view starts at 0 and the markup bar stays at the bottom, 30
    // pixels high.
    Seam().DestroyToolBar();
    EXPECT_EQ(TopBar(), nullptr);
    ASSERT_NE(MarkupBar(), nullptr);
    EXPECT_EQ(ChildRect(MarkupBar()), RectText({0, kHeight - 30, kWidth, kHeight}));
    EXPECT_EQ(ChildRect(ViewWindow()), RectText({0, 0, kWidth, kHeight - 30}));
}

TEST_F(KeplanXControl, MarkupBarNeedsAViewAndMarkupEnabled)
{
    ASSERT_EQ(Create(), S_OK);
    // With no view yet the request makes no bar.
    Seam().CreateMarkupToolBar(1);
    EXPECT_EQ(MarkupBar(), nullptr) << "no view";
    ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(1))), S_OK);
    Pump();
    Put(DISPID_KX_MARKUPENABLED, Long(0));
    Seam().CreateMarkupToolBar(1);
    EXPECT_EQ(MarkupBar(), nullptr) << "MarkupEnabled 0";
    Put(DISPID_KX_MARKUPENABLED, Long(1));
    Seam().CreateMarkupToolBar(1);
    EXPECT_NE(MarkupBar(), nullptr);
    // Turning MarkupEnabled off only stops new bars; a bar already shown stays.
    Put(DISPID_KX_MARKUPENABLED, Long(0));
    EXPECT_NE(MarkupBar(), nullptr) << "a bar shown stays";
}

TEST_F(KeplanXControl, RightClickOnTheControlWindowTogglesTheTopBar)
{
    const struct
    {
        const char* what;
        LONG toolbarEnabled;
        bool afterFirst;
        bool afterSecond;
    } cases[] = {{"enabled: off, then on again", 1, false, true}, {"disabled: nothing", 0, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Create(), S_OK);
        Put(DISPID_KX_TOOLBARENABLED, Long(c.toolbarEnabled));
        ASSERT_EQ(TopBar() != nullptr, c.toolbarEnabled != 0);
        // The point is in the control window's client coordinates. Each right click toggles the
        // top bar only when ToolbarEnabled is 1, and neither click changes the property.
        SendMessageA(ControlWindow(), WM_RBUTTONDOWN, 0, MAKELPARAM(5, 100));
        EXPECT_EQ(TopBar() != nullptr, c.afterFirst);
        SendMessageA(ControlWindow(), WM_RBUTTONDOWN, 0, MAKELPARAM(5, 100));
        EXPECT_EQ(TopBar() != nullptr, c.afterSecond);
        EXPECT_EQ(GetLong(DISPID_KX_TOOLBARENABLED), c.toolbarEnabled) << "the switch stays";
        CloseControl();
    }
}

TEST_F(KeplanXControl, DisableMarkupsInTheIniWinsAtWindowCreation)
{
    // DisableMarkups=1 in the ini forces MarkupEnabled to 0 whenever a window is made.
    WriteIni("[KeplanX]\nDisableMarkups=1\n");
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(GetLong(DISPID_KX_MARKUPENABLED), 0);
    // Put back to 1, then the window made again.
    EXPECT_EQ(Put(DISPID_KX_MARKUPENABLED, Long(1)), S_OK);
    EXPECT_EQ(GetLong(DISPID_KX_MARKUPENABLED), 1);
    // Deactivate and Activate make a new window, so the ini value is applied again and beats the 1
    // that was put.
    Deactivate();
    EXPECT_EQ(Put(DISPID_KX_MARKUPENABLED, Long(1)), S_OK);
    Activate();
    EXPECT_EQ(GetLong(DISPID_KX_MARKUPENABLED), 0);
    EXPECT_NE(TopBar(), nullptr) << "a new window, a new bar";

    const struct
    {
        const char* ini;
        LONG enabled;
    } values[] = {{"DisableMarkups=0\n", 1}, {"DisableMarkups=2\n", 1}, {"", 1}};
    // With DisableMarkups 0, 2 or missing, MarkupEnabled reads 1 after activation, even though 0
    // was put just before.
    for (const auto& v : values)
    {
        SCOPED_TRACE(v.ini);
        WriteIni(std::string("[KeplanX]\n") + v.ini);
        Deactivate();
        Put(DISPID_KX_MARKUPENABLED, Long(0));
        Activate();
        EXPECT_EQ(GetLong(DISPID_KX_MARKUPENABLED), v.enabled);
    }
}

TEST_F(KeplanXControl, CustomMenuItemsInIdOrderEachIdOnce)
{
    ASSERT_EQ(Create(false), S_OK);
    const struct
    {
        const char* text;
        LONG id;
        HRESULT result;
    } inserts[] = {{"Zoom to sheet", 40010, S_OK},
                   {"Check", 40002, S_OK},
                   {"Again", 40010, S_FALSE},
                   {"Send to review", 40005, S_OK}};
    // A repeated id answers S_FALSE and leaves the first text in place.
    for (const auto& insert : inserts)
        EXPECT_EQ(Method(DISPID_KX_INSERTCUSTOMMENUITEM, {Text(insert.text), Long(insert.id)}), insert.result)
            << insert.text;
    std::vector<std::pair<LONG, std::string>> items;
    // The items come back sorted by id, not in insert order. Texts are converted to UTF-8 to
    // compare with the literals.
    for (const auto& [id, text] : CustomMenuItems())
        items.emplace_back(id, Utf8(text));
    const std::vector<std::pair<LONG, std::string>> expected{
        {40002, "Check"}, {40005, "Send to review"}, {40010, "Zoom to sheet"}};
    EXPECT_EQ(items, expected) << "in id order, the first text kept";
    EXPECT_TRUE(Seam().HasCustomMenuItem(40005));
    // The first removal answers S_OK; removing the same id again answers S_FALSE.
    EXPECT_EQ(Method(DISPID_KX_REMOVECUSTOMMENUITEM, {Long(40005)}), S_OK);
    EXPECT_EQ(Method(DISPID_KX_REMOVECUSTOMMENUITEM, {Long(40005)}), S_FALSE);
    EXPECT_FALSE(Seam().HasCustomMenuItem(40005));
    EXPECT_EQ(CustomMenuItems().size(), 2u);
}

TEST_F(KeplanXControl, DrawsItselfIntoAContext)
{
    const int width = 160;
    const int height = 60;
    const COLORREF unpainted = RGB(1, 2, 3);
    // Records, for each Redraw event, whether the current canvas was still all unpainted (width *
    // height = 9600 matching pixels). With no current canvas it records "after".
    std::vector<std::string> redraws;
    Canvas* current = nullptr;
    const auto watchRedraw = [&]
    {
        host.OnEvent(u"Redraw",
                     [&](DISPPARAMS*)
                     {
                         redraws.push_back(current != nullptr && current->Count(unpainted) == width * height
                                               ? "before drawing"
                                               : "after");
                     });
    };

    // No name: the text of the control's own.
    ASSERT_EQ(Create(false), S_OK);
    // The handler is registered on this control, so it is registered again after the next Create.
    watchRedraw();
    {
        Canvas canvas(width, height, unpainted);
        current = &canvas;
        EXPECT_EQ(host.Draw(canvas.Dc(), canvas.Bounds()), S_OK);
        // With no FileName the expected picture is a white background with the text "No
        // Filename!".
        EXPECT_EQ(canvas.Pixels(), FallbackPicture(width, height, RGB(255, 255, 255), "No Filename!"));
    }
    // A name and no view yet (no window), on a grey background.
    Put(DISPID_KX_BACKCOLOR, Long(0x123456));
    ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(1))), S_OK);
    {
        Canvas canvas(width, height, unpainted);
        current = &canvas;
        EXPECT_EQ(host.Draw(canvas.Dc(), canvas.Bounds()), S_OK);
        EXPECT_EQ(canvas.Pixels(),
                  FallbackPicture(width, height, RGB(0xC0, 0xC0, 0xC0), "The document is not shown."));
    }
    // Each of the two draws raised Redraw before any pixel changed.
    EXPECT_EQ(redraws, (std::vector<std::string>{"before drawing", "before drawing"})) << "Redraw first";
    CloseControl();

    // With a view: into a metafile the view draws itself, elsewhere the
    // control draws nothing (the view window paints itself).
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(1))), S_OK);
    Pump();
    // The first control's events are cleared and the handler is registered on the new control.
    redraws.clear();
    watchRedraw();
    {
        Canvas canvas(width, height, unpainted);
        current = &canvas;
        EXPECT_EQ(host.Draw(canvas.Dc(), canvas.Bounds()), S_OK);
        // On a screen context the control paints nothing, so all 9600 pixels keep the fill.
        EXPECT_EQ(canvas.Count(unpainted), width * height) << "a screen context: nothing";
    }
    {
        // A picture of the view's size.
        current = nullptr;
        RECT bounds{};
        GetClientRect(ViewWindow(), &bounds);
        // The metafile is recorded with the view's client bounds, then played into a canvas of the
        // same size and searched for red.
        HDC metafile = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(metafile, nullptr);
        EXPECT_EQ(host.Draw(metafile, bounds), S_OK);
        HENHMETAFILE picture = CloseEnhMetaFile(metafile);
        ASSERT_NE(picture, nullptr);
        Canvas canvas(bounds.right, bounds.bottom, unpainted);
        PlayEnhMetaFile(canvas.Dc(), picture, &bounds);
        DeleteEnhMetaFile(picture);
        EXPECT_GT(canvas.Count(RGB(255, 0, 0)), 20) << "the document's red line";
    }
    // The screen draw and the metafile draw each raise at least one Redraw; the first came before
    // drawing.
    ASSERT_GE(redraws.size(), 2u);
    EXPECT_EQ(redraws.front(), "before drawing");
}

TEST_F(KeplanXControl, KeysAndCommandsReachTheViewOnce)
{
    ShowDocument();
    ASSERT_EQ(host.UIActivate(), S_OK);
    HWND view = ViewWindow();
    // Returns the width of the visible part of the document, read from GetCurrentView.
    const auto width = [this]
    {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        Control()->GetCurrentView(&x0, &y0, &x1, &y1);
        return x1 - x0;
    };
    const struct
    {
        const char* what;
        HWND target;
    } cases[] = {{"addressed to the view", view}, {"addressed to the control window", ControlWindow()}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // ZoomExtents resets the zoom before each case, so both cases start from the same width.
        Control()->ZoomExtents();
        Pump();
        const double before = width();
        MSG message{};
        message.hwnd = c.target;
        message.message = WM_COMMAND;
        message.wParam = kZoomIn;
        // PreTranslateMessage returning false means the control did not consume the command, so
        // the container dispatches it as usual.
        EXPECT_FALSE(host.PreTranslateMessage(&message)) << "the container still dispatches it";
        DispatchMessageA(&message);
        Pump();
        // One zoom step shrinks the visible width to 1/1.25 of before. Handling the command twice
        // would give a ratio of 1.5625.
        EXPECT_NEAR(before / width(), 1.25, 1e-6) << "one zoom step";
    }
}

TEST_F(KeplanXControl, PageAskedForBeforeTheDocumentIsAttached)
{
    const struct
    {
        const char* what;
        LONG page;
        HRESULT put;
        LONG shown;
    } cases[] = {{"page 2 of 2: shown once attached", 2, S_FALSE, 2},
                 {"page 3 of 2: stored, not shown", 3, S_FALSE, 1},
                 {"page 0", 0, S_FALSE, 1}};
    const std::string path = WriteDocument("two.ktd", Document(2));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Create(), S_OK);
        Deactivate();
        // The page is put after Deactivate, while the document is not yet attached. Every case
        // answers S_FALSE.
        EXPECT_EQ(Put(DISPID_KX_CURRENTPAGE, Long(c.page)), c.put);
        ASSERT_EQ(PutFileName(path), S_OK);
        Activate();
        Pump();
        EXPECT_EQ(GetLong(DISPID_KX_TOTALPAGES), 2);
        // Page 2 is applied once the document is attached. Pages 3 and 0 are outside 1 to 2, so
        // the view stays on page 1.
        EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), c.shown);
        CloseControl();
    }

    // Asked for while the view waits for its first paint.
    ASSERT_EQ(Create(), S_OK);
    ASSERT_EQ(PutFileName(path), S_OK);
    // Between PutFileName and the first Pump the view does not know its page count yet. The put
    // answers S_FALSE, and page 2 is shown after the Pump.
    EXPECT_EQ(Put(DISPID_KX_CURRENTPAGE, Long(2)), S_FALSE) << "the view does not know its pages yet";
    Pump();
    EXPECT_EQ(GetLong(DISPID_KX_CURRENTPAGE), 2);
}

} // namespace
} // namespace keplanxtest
