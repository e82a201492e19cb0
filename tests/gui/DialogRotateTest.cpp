// The rotate command and the model information box.
#include "DialogTestSupport.h"
#include "view/ViewCommands.h"
#include "view/dialogs/CRotateDlg.h"

namespace
{
// Tests the rotate command through its dialog and the text of the model information box, on a
// document with a single box. A recording user interface is attached to the document, and the
// tests read its status lines to learn which rotations ran and its info texts for the report. For
// rotation, a driver is queued before the command opens its modal dialog; the information command
// is simply called and its text compared in full.
struct CCommandFixture
{
    CCommandFixture()
    {
        doc.SetUserInterface(&ui);
        doc.Model().SetGroup("Red", FindColorIndex("Red"), 0);
        AddBox(doc.Model(), C3dPoint(0, 0, 0), 0.5f);
    }
    // Detaches the interface while both members still exist, so the document does not keep a
    // pointer to it during destruction.
    ~CCommandFixture() { doc.SetUserInterface(nullptr); }

    std::vector<std::string> Rotations() const
    {
        std::vector<std::string> texts;
        // rfind with position 0 tests for the prefix only, so other status texts are left out. The
        // order of the rotations is kept.
        for (const std::string& s : ui.m_status)
            if (s.rfind("Rotating", 0) == 0)
                texts.push_back(s);
        return texts;
    }

    CRecordingUi ui;
    CMeshwrightDoc doc;
};
} // namespace

TEST(DialogRotate, OpensWithZeroAnglesAndItsLabels)
{
    CRotateDlg dlg;
    ShowExposed(dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Rotate X, Y, Z");
    // Edits 102, 104 and 106 hold the X, Y and Z angles.
    for (int id : {102, 104, 106})
        EXPECT_EQ(Edit(dlg, id)->text().toStdString(), "0") << id;
}

TEST(DialogRotate, AppliesOnlyTheNonZeroAnglesXFirst)
{
    CCommandFixture f;
    DriveNextModal(
        [](QDialog& dlg)
        {
            TypeInto(Edit(dlg, 102), QStringLiteral("90"));
            // A typed zero must be skipped just like an untouched field, so two status lines are
            // expected and not three. Their order matters because rotations about different axes
            // do not commute.
            TypeInto(Edit(dlg, 104), QStringLiteral("0"));
            TypeInto(Edit(dlg, 106), QStringLiteral("90"));
            ClickControl(dlg, 1);
        });
    EXPECT_TRUE(DoRotateCommand(f.doc, nullptr));
    EXPECT_EQ(f.Rotations(),
              (std::vector<std::string>{"Rotating Object 90.00 Degrees on the X Axis",
                                        "Rotating Object 90.00 Degrees on the Z Axis"}));
}

TEST(DialogRotate, RefusesAnglesOutsideTheFullTurnInEveryField)
{
    const struct
    {
        int id;
        const char* text;
        const char* message;
    } cases[] = {
        {102, "400", "Please enter a number between -360 and 360."},
        {104, "400", "Please enter a number between -360 and 360."},
        {106, "-360.5", "Please enter a number between -360 and 360."},
        {104, "ninety", "Please enter a number."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
        CCommandFixture f;
        CMessageCapture capture;
        DriveNextModal(
            [&](QDialog& dlg)
            {
                TypeInto(Edit(dlg, c.id), QString::fromLatin1(c.text));
                ClickControl(dlg, 1);
                EXPECT_TRUE(dlg.isVisible());
                // The focus must go to the field that was refused, which is why the cases cover
                // all three edits.
                EXPECT_EQ(dlg.focusWidget(), Edit(dlg, c.id));
                ClickControl(dlg, 2);
            });
        EXPECT_FALSE(DoRotateCommand(f.doc, nullptr));
        ASSERT_EQ(capture.m_messages.size(), 1u);
        EXPECT_EQ(capture.m_messages[0].toStdString(), c.message);
        // Refused input that is then cancelled must not have started a rotation.
        EXPECT_TRUE(f.Rotations().empty());
    }
}

TEST(DialogRotate, AcceptsTheBoundsOfTheRange)
{
    CCommandFixture f;
    CMessageCapture capture;
    DriveNextModal(
        [](QDialog& dlg)
        {
            TypeInto(Edit(dlg, 102), QStringLiteral("-360"));
            TypeInto(Edit(dlg, 106), QStringLiteral("360"));
            QTest::keyClick(Edit(dlg, 106), Qt::Key_Return); // the default button is OK
        });
    EXPECT_TRUE(DoRotateCommand(f.doc, nullptr));
    EXPECT_TRUE(capture.m_messages.empty());
    // A full turn in either direction is not treated as zero: both angles are within the range and
    // both rotations run.
    EXPECT_EQ(f.Rotations().size(), 2u);
}

TEST(DialogRotate, CancelLeavesTheModelAlone)
{
    CCommandFixture f;
    const C3dPoint before = *f.doc.Model().m_vertices.GetAt(0);
    DriveNextModal(
        [](QDialog& dlg)
        {
            // A valid angle, so it is the cancel alone that prevents the rotation.
            TypeInto(Edit(dlg, 102), QStringLiteral("45"));
            ClickControl(dlg, 2);
        });
    EXPECT_FALSE(DoRotateCommand(f.doc, nullptr));
    EXPECT_TRUE(f.Rotations().empty());
    EXPECT_EQ(*f.doc.Model().m_vertices.GetAt(0), before);
}

TEST(DialogInformation, ShowsCountsAndTheRangeInOutputUnits)
{
    CCommandFixture f;
    // Lengths grow by 2, areas by 4 and volumes by 8: the box with side 1 reports limits of 1, an
    // area of 6 * 4 = 24 and a volume of 8.
    f.doc.Model().m_outputScale = 2.0f;
    DoInformationCommand(f.doc);
    ASSERT_EQ(f.ui.m_infos.size(), 1u);
    // The three counts are padded to six columns and the text is compared as a whole, so spaces
    // matter. The volume is negative because AddBox winds its triangles so that their normals
    // point inward.
    EXPECT_EQ(f.ui.m_infos[0], "vertices   = 8     \n"
                               "polygons = 12    \n"
                               "groups     = 1     \n"
                               "xmin = -1.00 , xmax = 1.00  \n"
                               "ymin = -1.00 , ymax = 1.00  \n"
                               "zmin = -1.00 , zmax = 1.00  \n"
                               "triangles = 12\n"
                               "surfaces = 1\n"
                               "boundary edges = 0\n"
                               "non-manifold edges = 0\n"
                               "closed = yes\n"
                               "oriented = yes\n"
                               "area = 24\n"
                               "volume = -8 (its faces point inward)");
}

TEST(DialogInformation, CountsInactiveGroupsButRangesOnlyActiveOnes)
{
    CCommandFixture f;
    // Both boxes count in the first three lines, giving 16 vertices and 24 polygons. The inactive
    // one would stretch x to 10.5 and double the area to 12 if the range and the surface figures
    // included it.
    f.doc.Model().SetGroup("Far", FindColorIndex("Blue"), 0)->m_active = 0;
    AddBox(f.doc.Model(), C3dPoint(10, 0, 0), 0.5f);
    DoInformationCommand(f.doc);
    ASSERT_EQ(f.ui.m_infos.size(), 1u);
    EXPECT_EQ(f.ui.m_infos[0], "vertices   = 16    \n"
                               "polygons = 24    \n"
                               "groups     = 2     \n"
                               "xmin = -0.50 , xmax = 0.50  \n"
                               "ymin = -0.50 , ymax = 0.50  \n"
                               "zmin = -0.50 , zmax = 0.50  \n"
                               "triangles = 12\n" // of the active group alone
                               "surfaces = 1\n"
                               "boundary edges = 0\n"
                               "non-manifold edges = 0\n"
                               "closed = yes\n"
                               "oriented = yes\n"
                               "area = 6\n"
                               "volume = -1 (its faces point inward)");
}
