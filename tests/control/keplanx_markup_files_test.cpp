// The control's markup files as a container uses them: new markups numbered
// through the process, a file name with letters beyond ASCII through the
// automation members and the events, and the markup of a control that goes.

#include "keplanx_test_support.h"

#include <view/markup_file_manager_base.h>

#include <gmock/gmock.h>

namespace keplanxtest
{
namespace
{

using testing::ElementsAre;

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KeplanXMarkupFiles : public KeplanXTest
{
public:
    void Show()
    {
        ASSERT_EQ(Create(), S_OK);
        ASSERT_EQ(PutFileName(WriteDocument("sheet.ktd", Document(1))), S_OK);
        Pump();
        Bstr author("ann");
        ASSERT_EQ(Control()->SetAuthorName(author), S_OK);
    }

    // The name of the control's editable markup document.
    static std::string EditableDocument(IKeplanX* control)
    {
        CKernViewControl& seam = *static_cast<CZEMCtrlView*>(control);
        std::string name;
        if (seam.GetMarkupFileManager() == nullptr ||
            !seam.GetMarkupFileManager()->GetEditableMarkupPath(name))
            return "<none>";
        return name;
    }

    // The markup events a sink sees, with their string and flag arguments.
    void Watch()
    {
        for (const char16_t* event : {u"PreOpenMarkup", u"MarkupOpened", u"PreSaveMarkup", u"MarkupSaved"})
        {
            std::string name;
            for (const char16_t* c = event; *c != 0; ++c)
                name.push_back(static_cast<char>(*c));
            ASSERT_EQ(host.OnEvent(event,
                                   [this, name](DISPPARAMS* params)
                                   {
                                       std::string seen = name;
                                       // Positional, the last parameter first.
                                       for (UINT i = params->cArgs; i-- > 0;)
                                       {
                                           const VARIANT& argument = params->rgvarg[i];
                                           seen.push_back(' ');
                                           if (argument.vt == VT_BSTR)
                                               seen.append(Utf8(argument.bstrVal));
                                           else if (argument.vt == (VT_BYREF | VT_BSTR))
                                               seen.append(Utf8(*argument.pbstrVal));
                                           else if (argument.vt == VT_I4)
                                               seen.append(std::to_string(argument.lVal));
                                           else if (argument.vt == (VT_BYREF | VT_I4))
                                               seen.append(std::to_string(*argument.plVal));
                                       }
                                       m_seen.push_back(seen);
                                   }),
                      S_OK);
        }
    }

    std::vector<std::string> m_seen;
};

TEST_F(KeplanXMarkupFiles, TheFirstTwoNewMarkupsOfTheProcessAreNumberedOneAndTwo)
{
    Show();
    CStandInControlHost other;
    RECT rect{20, 20, 20 + kWidth / 2, 20 + kHeight / 2};
    ASSERT_EQ(other.Create(kControlClass, m_parent, rect), S_OK);
    CComPtr<IKeplanX> second;
    ASSERT_EQ(other.Control()->QueryInterface(IID_IKeplanX, reinterpret_cast<void**>(&second)), S_OK);
    ASSERT_EQ(other.CallId(DISPID_KX_FILENAME, DISPATCH_PROPERTYPUT,
                           {Text(WriteDocument("other.ktd", Document(1)))}),
              S_OK);
    Pump();

    Bstr layer("L1");
    Bstr author("ann");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    ASSERT_EQ(second->NewMarkup(layer, author), S_OK);
    EXPECT_EQ(EditableDocument(Control()), "NewMarkup1");
    EXPECT_EQ(EditableDocument(second), "NewMarkup2");
    LONG layers = 0;
    EXPECT_EQ(Control()->TotalMarkupLayers(&layers), S_OK);
    EXPECT_EQ(layers, 1);

    ASSERT_EQ(second->CloseMarkup(0), S_OK);
    second.Release();
    other.Close();
    Pump();
}

TEST_F(KeplanXMarkupFiles, AFileNameBeyondAsciiOpensSavesAndComesBackUnchanged)
{
    Show();
    Watch();
    const std::string name = (m_root / "docs" /
                              "Pr\xc3\xbc"
                              "fung \xe2\x82\xac.mrk")
                                 .string();
    Bstr layer("L1");
    Bstr author("");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    Bstr path(name);
    ASSERT_EQ(Control()->SaveMarkup(path), S_OK);
    ASSERT_TRUE(std::filesystem::exists(name));
    const std::string saved = Bytes(name);
    ASSERT_EQ(Control()->CloseMarkup(-1), S_OK);

    ASSERT_EQ(Control()->OpenMarkup(path), S_OK);
    Bstr local;
    ASSERT_EQ(Control()->GetEditableMarkupName(&local), S_OK);
    EXPECT_EQ(local.Text(), name);
    LONG layers = 0;
    EXPECT_EQ(Control()->TotalMarkupLayers(&layers), S_OK);
    EXPECT_EQ(layers, 1);
    // Saved again unchanged, the file keeps its bytes.
    Bstr empty("");
    ASSERT_EQ(Control()->SaveMarkup(empty), S_OK);
    EXPECT_EQ(Bytes(name), saved);
    EXPECT_THAT(m_seen, ElementsAre("PreSaveMarkup " + name + " 0", "MarkupSaved " + name,
                                    "PreOpenMarkup " + name + " 1 0", "MarkupOpened " + name + " 1 0",
                                    "PreSaveMarkup " + name + " 0", "MarkupSaved " + name));
}

TEST_F(KeplanXMarkupFiles, AControlThatGoesLetsGoOfItsMarkupFile)
{
    Show();
    const std::string name = (m_root / "docs" / "kept.mrk").string();
    Bstr layer("L1");
    Bstr author("");
    ASSERT_EQ(Control()->NewMarkup(layer, author), S_OK);
    Bstr path(name);
    ASSERT_EQ(Control()->SaveMarkup(path), S_OK);
    ASSERT_EQ(Control()->CloseMarkup(0), S_OK);
    ASSERT_EQ(Control()->OpenMarkup(path), S_OK);
    const std::string saved = Bytes(name);
    const auto held = [&name]
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        {
            std::error_code error;
            count += std::filesystem::read_symlink(entry.path(), error) == name ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(held(), 1) << "the editable markup's file is kept open";
    StandInClearRecords();
    CloseControl();
    EXPECT_TRUE(StandInMessageBoxes().empty()) << "nothing changed, nothing asked";
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(Bytes(name), saved);
}

} // namespace
} // namespace keplanxtest
