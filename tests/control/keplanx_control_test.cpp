// The control object: made by its class through the registry, hosted,
// showing a document; its bands, persistence, drawing and keys.

#include "keplanx_test_support.h"

namespace keplanxtest
{
namespace
{

TEST_F(KeplanXTest, ShowsADocument)
{
    const std::string path = WriteDocument("sheet.ktd", Document(1));
    ASSERT_EQ(Create(), S_OK);
    EXPECT_EQ(PutFileName(path), S_OK);
    Pump();
    HWND view = ViewWindow();
    ASSERT_NE(view, nullptr);
    RECT client{};
    GetClientRect(view, &client);
    int red = 0;
    for (int x = 0; x < client.right; ++x)
        for (int y = 0; y < client.bottom; ++y)
            red += StandInWindowPixel(view, x, y) == RGB(255, 0, 0) ? 1 : 0;
    EXPECT_GT(red, 50) << "the red line across the page";
    EXPECT_EQ(GetLong(DISPID_KX_TOTALPAGES), 1);
}

} // namespace
} // namespace keplanxtest
