/*
 * Routes the grid's end-of-edit notification, by its control number, to the dialog method that
 * records it.
 */
#include "grid_test_support.h"

namespace gridtest {

BEGIN_MESSAGE_MAP(CTableDlg, CDialog)
    ON_NOTIFY(GVN_ENDLABELEDIT, IDC_GRID, &CTableDlg::OnGridEndEdit)
END_MESSAGE_MAP()

}  // namespace gridtest
