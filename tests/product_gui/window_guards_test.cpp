// The main window's commands when their modal windows fail or the items change under them: the
// host's windows are enabled again however a dialog or a question ends, and an edit whose item
// went while its dialog was open touches no stale item.
#include <stdexcept>

#include "framework/ui_seams.h"
#include "panels/params_dlg.h"
#include "product_gui/support.h"

using namespace product_gui_test;
using namespace carvexsketchup;

namespace {

class WindowGuardsTest : public WindowFixture {};

}  // namespace

TEST_F(WindowGuardsTest, AFailingDialogOrQuestionStillEnablesTheHostWindows) {
    const TreeDataPtr tree0 = addTree(1, 1);
    m_frame->updateControls();
    select(tree0);

    tree()->setDialogRunner([](OrvaneWidgets::OrvaneParamsDlg&) -> int {
        throw std::runtime_error("the dialog failed");
    });
    EXPECT_THROW(tree()->modify(), std::runtime_error);
    EXPECT_EQ(g_hostWindowsEnabled, (std::vector<bool>{false, true}));

    g_hostWindowsEnabled.clear();
    const iface::message_box_hook previous = iface::set_message_box_hook(
        [](const std::string&, const std::string&, long) -> int {
            throw std::runtime_error("the question failed");
        });
    EXPECT_THROW(tree()->remove(), std::runtime_error);
    iface::set_message_box_hook(previous);
    EXPECT_EQ(g_hostWindowsEnabled, (std::vector<bool>{false, true}));
    EXPECT_EQ(m_project->getTrees().size(), 1u) << "nothing deleted";
}

TEST_F(WindowGuardsTest, AnEditWhoseItemWentWhileTheDialogWasOpen) {
    const TreeDataPtr first = addTree(1, 0);
    const TreeDataPtr second = addTree(1, 0);
    m_frame->updateControls();
    const TreeDataPtr operation = first->getChildren()[0];
    select(operation);
    // The project loses the tree while the dialog is open, as a reload of the model's trees
    // would do, and the control is rebuilt.
    tree()->setDialogRunner([this, first](OrvaneWidgets::OrvaneParamsDlg&) {
        m_project->removeTree(first);
        m_frame->updateControls();
        return static_cast<int>(wxID_OK);
    });
    EXPECT_TRUE(tree()->modify());
    EXPECT_FALSE(tree()->findItem(operation).IsOk());
    EXPECT_EQ(reports, (std::vector<std::pair<TreeDataPtr, bool>>{{operation, false}}));
    EXPECT_EQ(tree()->GetCount(), 2u) << "the other tree with its operation";
    EXPECT_EQ(tree()->getTreeData(tree()->findItem(second)), second);
    EXPECT_EQ(g_hostWindowsEnabled, (std::vector<bool>{false, true}));
}
