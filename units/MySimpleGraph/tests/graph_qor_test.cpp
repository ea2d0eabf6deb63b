// The Qor build of the graph: its metafiles name the application alone.
#include <gtest/gtest.h>

#include "SimpleGraph.h"
#include "kvo/user/drive.h"

TEST(GraphQor, ExportDescribesTheApplicationOnly) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr));
    {
        // The inner scope destroys the graph before its parent window goes.
        CSimpleGraph graph;
        ASSERT_TRUE(graph.Create(CRect(0, 0, 300, 200), &parent, 2080));
        graph.SetLegendText(L"DEMO", 1, -75);
        HENHMETAFILE hemf = graph.ExportEnhMetaFile();
        ASSERT_NE(hemf, nullptr);
        wchar_t description[64] = {};
        const UINT n = ::GetEnhMetaFileDescription(hemf, 64, description);
        EXPECT_STREQ(description, L"SimpleGraph");
        // The string comparison stops at the first null and would miss a picture name behind it.
        // The length shows it: 11 letters plus two closing nulls make 13.
        EXPECT_LE(n, 13u) << "no picture name after the application";
        EXPECT_TRUE(CSimpleGraph::DeleteEnhMetaFileChecked(hemf));
        EXPECT_EQ(graph.GetMessageText(), CString(L"DEMO"));
    }
    parent.DestroyWindow();
    kvo::user::drive::pump();
}
