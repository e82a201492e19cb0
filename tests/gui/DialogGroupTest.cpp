// The group dialog: live editing of colours, textures, flags and names.
#include "DialogTestSupport.h"
#include "view/ViewCommands.h"
#include "view/dialogs/CColorTextureDlg.h"

#include <QListWidget>

namespace
{
// Drives the real group dialog with simulated clicks and keys on a small document and checks that
// edits reach the model at once. Each test builds a fixture of three boxes in three groups, opens
// the dialog over that document, and compares the lists and check boxes with the group fields. The
// group list's selection decides which group the other controls show and change. The rename tests
// queue a driver for the nested name dialog before opening it, and the last command tests run the
// whole colours command to see whether closing rescales the model.
struct CGroupFixture
{
    CGroupFixture()
    {
        C3dGroup* red = doc.Model().SetGroup("Red", FindColorIndex("Red"), 0);
        red->m_smooth = 1;
        red->m_drawInColor = 0;
        AddBox(doc.Model(), C3dPoint(0, 0, 0), 1.0f);
        C3dGroup* body = doc.Model().SetGroup("Body", FindColorIndex("Blue"), 3);
        body->m_drawInColor = 1;
        body->m_smooth = 0;
        AddBox(doc.Model(), C3dPoint(4, 0, 0), 1.0f);
        C3dGroup* wheel = doc.Model().SetGroup("Wheel", FindColorIndex("Green"), 5);
        wheel->m_active = 0;
        wheel->m_smooth = 0;
        wheel->m_drawInColor = 0;
        AddBox(doc.Model(), C3dPoint(0, -4, 0), 1.0f);
    }

    C3dGroup& Group(int i) { return *doc.Model().m_groups.GetAt(i); }

    CMeshwrightDoc doc;
};

QListWidget* List(const QWidget& dialog, int id)
{
    return FindControl<QListWidget>(&dialog, id);
}

// As a list box with no current selection: nothing selected, nothing current.
void Deselect(QListWidget* list)
{
    list->clearSelection();
    list->setCurrentItem(nullptr);
}

// Returns -1 when nothing is selected. It asks for the selected items rather than the current row,
// because a Qt list can have a current item that is not selected.
int SelectedRow(const QListWidget* list)
{
    const auto items = list->selectedItems();
    return items.isEmpty() ? -1 : list->row(items.front());
}

void ClickRow(QListWidget* list, int row)
{
    QListWidgetItem* item = list->item(row);
    // The click position is in viewport coordinates, so a row scrolled out of sight, as in the
    // long colour list, would be missed without this.
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

std::vector<std::string> Texts(const QListWidget* list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i)
        texts.push_back(list->item(i)->text().toStdString());
    return texts;
}

// Renames the selected group through the name dialog that `open` brings up.
void Rename(const std::function<void()>& open, const QString& name, bool ok)
{
    // The driver has to be queued before open() runs, because open() stays inside the name
    // dialog's event loop until that dialog closes. Control 1 accepts the name and control 2
    // cancels.
    DriveNextModal(
        [&](QDialog& dlg)
        {
            EXPECT_EQ(dlg.windowTitle().toStdString(), "Edit Group Name");
            TypeInto(Edit(dlg, 102), name);
            ClickControl(dlg, ok ? 1 : 2);
        });
    open();
}
} // namespace

TEST(DialogGroup, OpensWithTheGroupsAndTablesInOrderAndShowsTheFirstGroup)
{
    CGroupFixture f;
    CColorTextureDlg dlg(&f.doc);
    ShowExposed(dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Color & Texture Info");
    EXPECT_EQ(Texts(List(dlg, 119)), (std::vector<std::string>{"Red", "Body", "Wheel"}));
    ASSERT_EQ(List(dlg, 118)->count(), kColorCount);
    for (int i = 0; i < kColorCount; ++i)
        EXPECT_EQ(List(dlg, 118)->item(i)->text().toStdString(), ColorTable[i].name);
    ASSERT_EQ(List(dlg, 117)->count(), kTextureCount);
    EXPECT_EQ(List(dlg, 117)->item(5)->text().toStdString(), TextureTable[5]);
    EXPECT_EQ(SelectedRow(List(dlg, 119)), 0);
    // A row in the colour list is the index into ColorTable, so the selected row can be compared
    // with the group's colour index directly.
    EXPECT_EQ(SelectedRow(List(dlg, 118)), FindColorIndex("Red"));
    EXPECT_EQ(SelectedRow(List(dlg, 117)), 0);
    EXPECT_FALSE(Check(dlg, 116)->isChecked());
    EXPECT_TRUE(Check(dlg, 124)->isChecked());
    // Box 175 shows the opposite of m_active: unchecked here means that the first group is active.
    EXPECT_FALSE(Check(dlg, 175)->isChecked());
    EXPECT_EQ(FindControl<QPushButton>(&dlg, 2), nullptr); // no Cancel
}

TEST(DialogGroup, SelectingAGroupShowsItsSettings)
{
    CGroupFixture f;
    CColorTextureDlg dlg(&f.doc);
    ShowExposed(dlg);
    ClickRow(List(dlg, 119), 2);
    EXPECT_EQ(SelectedRow(List(dlg, 118)), FindColorIndex("Green"));
    EXPECT_EQ(SelectedRow(List(dlg, 117)), 5);
    EXPECT_FALSE(Check(dlg, 124)->isChecked());
    EXPECT_TRUE(Check(dlg, 175)->isChecked()); // the wheel is ignored
    ClickRow(List(dlg, 119), 1);
    EXPECT_EQ(SelectedRow(List(dlg, 118)), FindColorIndex("Blue"));
    EXPECT_TRUE(Check(dlg, 116)->isChecked());
    EXPECT_FALSE(Check(dlg, 175)->isChecked());
}

TEST(DialogGroup, ColourAndTextureChangesAreKeptWhenClosedFromTheSystemMenu)
{
    CGroupFixture f;
    CColorTextureDlg dlg(&f.doc);
    ShowExposed(dlg);
    ClickRow(List(dlg, 119), 1);
    ClickRow(List(dlg, 118), 7);
    EXPECT_EQ(f.Group(1).m_colorIndex, 7); // at once, before closing
    // The palette entry is the group's true colour as well.
    const C3dMaterial* material = f.doc.Model().MaterialOf(f.Group(1));
    ASSERT_NE(material, nullptr);
    // Element 1 is the green channel. The material holds linear values while the palette holds
    // sRGB ones, so the palette entry is converted before the two are compared.
    EXPECT_EQ(material->baseColor[1], SrgbToLinear(ColorTable[7].green));
    ClickRow(List(dlg, 117), 1);
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(f.Group(1).m_colorIndex, 7);
    EXPECT_EQ(f.Group(1).m_textureIndex, 1);
    // The first group was selected when the dialog opened; its colour must survive edits made
    // after the selection moved on.
    EXPECT_EQ(f.Group(0).m_colorIndex, FindColorIndex("Red"));
}

TEST(DialogGroup, CheckBoxesEditTheSelectedGroupOnly)
{
    CGroupFixture f;
    CColorTextureDlg dlg(&f.doc);
    ShowExposed(dlg);
    ClickRow(List(dlg, 119), 1);
    ClickControl(dlg, 124);
    EXPECT_EQ(f.Group(1).m_smooth, 1);
    ClickControl(dlg, 116);
    EXPECT_EQ(f.Group(1).m_drawInColor, 0);
    ClickControl(dlg, 175);
    EXPECT_EQ(f.Group(1).m_active, 0);
    // The dialog notes separately that an active flag was touched, besides storing the new flag in
    // the group.
    EXPECT_EQ(dlg.m_activeChanged, 1);
    EXPECT_EQ(f.Group(0).m_active, 1);
    EXPECT_EQ(f.Group(0).m_drawInColor, 0);

    // Without a selection nothing is edited.
    Deselect(List(dlg, 119));
    ClickControl(dlg, 124);
    // Rows 50 and 4 differ from the stored colours and textures, so an edit that still reached a
    // group would show in the checks below.
    ClickRow(List(dlg, 118), 50);
    ClickRow(List(dlg, 117), 4);
    EXPECT_EQ(f.Group(0).m_colorIndex, FindColorIndex("Red"));
    EXPECT_EQ(f.Group(1).m_colorIndex, FindColorIndex("Blue"));
    EXPECT_EQ(f.Group(2).m_colorIndex, FindColorIndex("Green"));
    EXPECT_EQ(f.Group(1).m_textureIndex, 3);
    EXPECT_EQ(f.Group(2).m_smooth, 0);
}

TEST(DialogGroup, SpaceOnAFocusedCheckBoxTogglesTheFlagAndTheBoxKeepsIt)
{
    CGroupFixture f;
    CColorTextureDlg dlg(&f.doc);
    ShowExposed(dlg);
    ClickRow(List(dlg, 119), 1); // Body: drawn in colour, not smooth, active
    // The flag is a function so that it is read after the key press. Body starts with 1, 0 and 1
    // for these three flags, so one toggle each must give 0, 1 and 0.
    const struct
    {
        int id;
        std::function<short()> flag;
        short after;
    } cases[] = {{116, [&] { return f.Group(1).m_drawInColor; }, 0},
                 {124, [&] { return f.Group(1).m_smooth; }, 1},
                 {175, [&] { return f.Group(1).m_active; }, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        QCheckBox* box = Check(dlg, c.id);
        const bool before = box->isChecked();
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClick(box, Qt::Key_Space);
        QCoreApplication::processEvents(); // the repaints that follow
        EXPECT_EQ(c.flag(), c.after);
        // Checked after the pending events have run, so a box that falls back to its old state on
        // repainting fails here.
        EXPECT_NE(box->isChecked(), before);
    }
}

TEST(DialogGroup, SmoothAllSetsEveryGroupAndRefreshesOnlyASelectedOne)
{
    {
        CGroupFixture f;
        CColorTextureDlg dlg(&f.doc);
        ShowExposed(dlg);
        // Wheel starts out not smooth, so its box has to change from unchecked to checked when the
        // command refreshes it.
        ClickRow(List(dlg, 119), 2);
        EXPECT_FALSE(Check(dlg, 124)->isChecked());
        ClickControl(dlg, 173);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.Group(i).m_smooth, 1) << i;
        EXPECT_TRUE(Check(dlg, 124)->isChecked());
    }
    {
        CGroupFixture f;
        CColorTextureDlg dlg(&f.doc);
        ShowExposed(dlg);
        ClickRow(List(dlg, 119), 2);
        Deselect(List(dlg, 119));
        ClickControl(dlg, 173);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.Group(i).m_smooth, 1) << i;
        // Paints at once, so a box that changed only while being painted would be caught. It must
        // stay unchecked although every group is now smooth, as no group is selected for it to
        // describe.
        dlg.repaint();
        EXPECT_FALSE(Check(dlg, 124)->isChecked());
    }
}

TEST(DialogGroup, RenameCleansTheNameAndKeepsItsPlace)
{
    // Each character outside letters, digits and underscore becomes one underscore: in "my part
    // #2" the space and the # before the 2 give two in a row. An empty name is accepted. The byte
    // \xe9 is one Latin-1 character, so it yields a single underscore.
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {{"my part #2", "my_part__2"},
                 {"Body2", "Body2"},
                 {"a-b.c", "a_b_c"},
                 {"", ""},
                 {"x\xe9y", "x_y"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        CGroupFixture f;
        CColorTextureDlg dlg(&f.doc);
        ShowExposed(dlg);
        ClickRow(List(dlg, 119), 1);
        Rename([&] { ClickControl(dlg, 120); }, QString::fromLatin1(c.typed), true);
        EXPECT_EQ(f.Group(1).m_name, c.stored);
        // The neighbours are compared too, since a rename must neither move the group in the list
        // nor lose the selection.
        EXPECT_EQ(Texts(List(dlg, 119)), (std::vector<std::string>{"Red", c.stored, "Wheel"}));
        EXPECT_EQ(SelectedRow(List(dlg, 119)), 1);
    }
}

TEST(DialogGroup, DoubleClickRenamesAndCancelKeepsTheName)
{
    CGroupFixture f;
    CColorTextureDlg dlg(&f.doc);
    ShowExposed(dlg);
    QListWidget* list = List(dlg, 119);
    // Taken before the dialog is driven, so the double click lands on the same row as the single
    // click that selects it.
    const QPoint at = list->visualItemRect(list->item(2)).center();
    ClickRow(list, 2);
    Rename([&] { QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at); },
           QStringLiteral("front wheel"), true);
    EXPECT_EQ(f.Group(2).m_name, "front_wheel");
    // Cancelling after a successful rename shows that the earlier name stays, not merely the
    // fixture's name.
    Rename([&] { ClickControl(dlg, 120); }, QStringLiteral("other"), false);
    EXPECT_EQ(f.Group(2).m_name, "front_wheel");
    EXPECT_EQ(list->item(2)->text().toStdString(), "front_wheel");
}

TEST(DialogGroup, NamesLongerThanFortyCharactersAreRefused)
{
    CGroupFixture f;
    CMessageCapture capture;
    CColorTextureDlg dlg(&f.doc);
    ShowExposed(dlg);
    ClickRow(List(dlg, 119), 0);
    DriveNextModal(
        [&](QDialog& name)
        {
            // 41 characters are one too many: the name dialog stays open with the focus back in
            // its edit. The same dialog then takes 40, so the limit itself is allowed.
            TypeInto(Edit(name, 102), QString(41, QLatin1Char('n')));
            ClickControl(name, 1);
            EXPECT_TRUE(name.isVisible());
            EXPECT_EQ(name.focusWidget(), Edit(name, 102));
            TypeInto(Edit(name, 102), QString(40, QLatin1Char('n')));
            ClickControl(name, 1);
        });
    ClickControl(dlg, 120);
    // Exactly one message means that the second attempt passed without complaint.
    ASSERT_EQ(capture.m_messages.size(), 1u);
    EXPECT_EQ(capture.m_messages[0].toStdString(), "Please enter no more than 40 characters.");
    EXPECT_EQ(f.Group(0).m_name, std::string(40, 'n'));
}

TEST(DialogGroup, IgnoreGroupOnAndOffStillRescalesOnClose)
{
    CGroupFixture f;
    // Each box adds eight vertices, so index 8 is in the second box. The point is copied because
    // rescaling changes the model's vertices in place.
    const C3dPoint farCorner = *f.doc.Model().m_vertices.GetAt(8);
    DriveNextModal(
        [](QDialog& dlg)
        {
            ClickRow(List(dlg, 119), 1);
            // Two clicks bring m_active back to 1, so comparing the flag before and after would
            // find no change, yet the rescale must still happen.
            ClickControl(dlg, 175);
            ClickControl(dlg, 175);
            ClickControl(dlg, 1);
        });
    EXPECT_TRUE(DoColorsCommand(f.doc, nullptr));
    EXPECT_EQ(f.Group(1).m_active, 1);
    // The two active boxes span x from -1 to 5; centred and scaled to radius 1.
    EXPECT_NE(*f.doc.Model().m_vertices.GetAt(8), farCorner);
    // Centred at x = 2, the boxes reach 3 in x and 1 in y and z, so the radius is sqrt(11), about
    // 3.317. The inactive wheel at y = -4 would make it larger if it were counted.
    EXPECT_NEAR(f.doc.Model().m_outputScale, std::sqrt(3.0 * 3.0 + 1.0 + 1.0), 1e-5);
    f.doc.Model().ComputeRange();
    // Equal and opposite x limits show that the model was centred as well as scaled.
    EXPECT_NEAR(f.doc.Model().m_maxX, -f.doc.Model().m_minX, 1e-5);
}

TEST(DialogGroup, ClosingWithoutIgnoreGroupDoesNotRescale)
{
    CGroupFixture f;
    const C3dPoint farCorner = *f.doc.Model().m_vertices.GetAt(8);
    DriveNextModal(
        [](QDialog& dlg)
        {
            ClickRow(List(dlg, 119), 1);
            ClickControl(dlg, 124);
            dlg.close();
        });
    EXPECT_TRUE(DoColorsCommand(f.doc, nullptr));
    EXPECT_EQ(f.Group(1).m_smooth, 1);
    // Changing only the smooth flag must leave vertices and scale exactly as they were, hence the
    // exact comparisons.
    EXPECT_EQ(*f.doc.Model().m_vertices.GetAt(8), farCorner);
    EXPECT_EQ(f.doc.Model().m_outputScale, 1.0f);
}

TEST(DialogGroup, ScreenshotShowsTheDialog)
{
    CGroupFixture f;
    CColorTextureDlg dlg(&f.doc);
    ShowExposed(dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Color & Texture Info");
    // Besides writing the picture, the helper fails if the caption or the dialog area has no more
    // than two distinct colours.
    SaveScreenshot(dlg, QStringLiteral("group-dialog"));
}
