// The sky, floor, DXF, view and output preference commands with their dialogs.
#include "DialogTestSupport.h"
#include "view/ViewCommands.h"
#include "view/dialogs/PreferenceDialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace
{
// Runs the sky, floor, DXF, view and output preference commands with their dialogs driven from
// inside the modal loop, and checks what reaches the document. A test sets up the document, queues
// a driver that clicks and types, then calls the command, which blocks until the driver closes the
// dialog. Refused input is recognised by a captured message and a dialog that stays open, which
// the driver must then cancel. A deliberately wrong polygon normal and a counting view reveal
// whether a command recalculated normals or asked for a redraw.
struct CPrefsFixture
{
    CPrefsFixture()
    {
        doc.AddView(&view);
        doc.Model().SetGroup("Red", FindColorIndex("Red"), 0);
        AddBox(doc.Model(), C3dPoint(0, 0, 0), 0.5f);
        doc.Model().BuildVertexPolygonXRef();
        doc.Model().CalculateNormals();
        // Drops any redraw requests made during the setup, so that the tests count just those of
        // the command.
        view.m_updates = 0;
    }
    // The view is detached here because the destructor body runs while both members still exist.
    ~CPrefsFixture() { doc.RemoveView(&view); }

    // Spoils one polygon normal: a normal calculation puts it right again.
    void SpoilNormal() { doc.Model().m_groups.GetAt(0)->m_polygons.GetAt(0)->m_normal = kSpoiled; }
    // The comparison is exact: the normal counts as spoiled only while nothing has written to it
    // since SpoilNormal.
    bool NormalSpoiled() const
    {
        return doc.Model().m_groups.GetAt(0)->m_polygons.GetAt(0)->m_normal == kSpoiled;
    }

    // Its length is about 12.1, which no unit normal can have, so a recalculated normal cannot be
    // mistaken for it.
    static inline const C3dPoint kSpoiled{7.0f, 7.0f, 7.0f};
    CCountingView view;
    CMeshwrightDoc doc;
    // The view command takes these two flags from its caller and writes them back there, so they
    // live in the fixture and not in the document.
    short cull = 0;
    short drawNormals = 0;
};

// Everything the five dialogs can change.
struct CSettings
{
    // Copies the values, so a snapshot taken before a command stays unchanged while the command
    // runs. The model needs at least one vertex, as the first one is copied as well.
    explicit CSettings(const CPrefsFixture& f)
        : sky(f.doc.m_writeOptions.skyType), floor(f.doc.m_writeOptions.floorType),
          offset(f.doc.m_writeOptions.floorOffset), extrude(f.doc.m_readOptions.extrude2dPolylines),
          amount(f.doc.m_readOptions.extrusionAmount), scale(f.doc.Model().m_outputScale),
          angle(f.doc.Model().m_smoothingAngle), inOrder(f.doc.Model().m_normalsInOrder),
          rawGroups(f.doc.m_writeOptions.rawGroups), cull(f.cull), drawNormals(f.drawNormals),
          corner(*f.doc.Model().m_vertices.GetAt(0))
    {
    }
    // Compares member by member and exactly. A setting that is not a member here goes unnoticed by
    // the cancel test.
    bool operator==(const CSettings&) const = default;

    short sky, floor;
    float offset;
    short extrude;
    float amount, scale, angle;
    short inOrder, rawGroups, cull, drawNormals;
    C3dPoint corner;
};
} // namespace

TEST(DialogPrefs, CaptionsGroupBoxesAndRadioOrders)
{
    CSkyDlg sky;
    EXPECT_EQ(sky.windowTitle().toStdString(), "Sky Texture");
    EXPECT_EQ(sky.findChild<QGroupBox*>()->title().toStdString(), "Sky Textures");
    const struct
    {
        int id;
        const char* text;
    } skyRadios[] = {
        {152, "No Sky"}, {153, "Blue Sky"}, {154, "Lightning Sky"}, {155, "Star Field"}};
    for (const auto& r : skyRadios)
        EXPECT_EQ(FindControl<QRadioButton>(&sky, r.id)->text().toStdString(), r.text);

    CFloorDlg floor;
    EXPECT_EQ(floor.windowTitle().toStdString(), "Floor Textures");
    EXPECT_EQ(floor.findChild<QGroupBox*>()->title().toStdString(), "Floor Textures");
    // Set before the dialog is shown, which then checks the matching radio button.
    floor.m_floorIndex = 6;
    ShowExposed(floor);
    // The ids do not run on with the index: 161 is index 4, but counting on to index 6 would give
    // 163, which is the offset edit.
    EXPECT_TRUE(FindControl<QRadioButton>(&floor, 176)->isChecked()); // "Specled" is the 7th
    EXPECT_EQ(FindControl<QRadioButton>(&floor, 176)->text().toStdString(), "Specled");
    ClickRadio(floor, 161);
    ClickControl(floor, 1);
    // The member holds the new index once OK has been clicked.
    EXPECT_EQ(floor.m_floorIndex, 4); // "Wood"

    CDxfPrefsDlg dxf;
    EXPECT_EQ(dxf.windowTitle().toStdString(), "DXF Preferences");
    EXPECT_EQ(dxf.findChild<QGroupBox*>()->title().toStdString(), "Input Preferences");
    EXPECT_EQ(Check(dxf, 164)->text().toStdString(), "Extrude 2D Polyline");

    CViewPrefsDlg view;
    EXPECT_EQ(view.windowTitle().toStdString(), "View Preferences");
    EXPECT_EQ(Check(view, 167)->text().toStdString(), "Cull Backfaces");
    EXPECT_EQ(Check(view, 166)->text().toStdString(), "Draw Vertex Normal");
    EXPECT_TRUE(Check(view, 172)->text().isEmpty());

    COutputPrefsDlg output;
    EXPECT_EQ(output.windowTitle().toStdString(), "Output Preferences");
}

TEST(DialogPrefs, SkyStoresTheChosenSky)
{
    CPrefsFixture f;
    f.doc.m_writeOptions.skyType = 3;
    DriveNextModal(
        [](QDialog& dlg)
        {
            // Controls 152 to 155 stand for sky types 0 to 3, so the stored 3 checks 155 and a
            // click on 153 stores 1.
            EXPECT_TRUE(FindControl<QRadioButton>(&dlg, 155)->isChecked());
            ClickRadio(dlg, 153);
            ClickControl(dlg, 1);
        });
    DoSkyCommand(f.doc, nullptr);
    EXPECT_EQ(f.doc.m_writeOptions.skyType, 1);
}

TEST(DialogPrefs, FloorProposesTheLowestActivePointInOutputUnits)
{
    CPrefsFixture f;
    // This box reaches down to y = -3.5, so counting it would propose -14 instead of -2.
    f.doc.Model().SetGroup("Below", FindColorIndex("Blue"), 0)->m_active = 0;
    AddBox(f.doc.Model(), C3dPoint(0, -3, 0), 0.5f); // ignored: not active
    f.doc.Model().m_outputScale = 4.0f;
    f.doc.m_writeOptions.floorOffset = 9.0f; // never shown
    QString shown;
    DriveNextModal(
        [&](QDialog& dlg)
        {
            shown = Edit(dlg, 163)->text();
            ClickControl(dlg, 1);
        });
    DoFloorCommand(f.doc, nullptr);
    // The active box ends at y = -0.5, shown as -0.5 * 4 = -2. On OK the text is divided by the
    // scale again, so -0.5 is stored.
    EXPECT_EQ(shown.toStdString(), "-2");
    EXPECT_FLOAT_EQ(f.doc.m_writeOptions.floorOffset, -0.5f);
}

TEST(DialogPrefs, OutputScaleRangeIsInclusive)
{
    // Both limits are accepted and values just past the upper one are not. The scale in the
    // refused rows is a filler that no check reads.
    const struct
    {
        const char* text;
        bool accepted;
        float scale;
    } cases[] = {{"0", false, 0},     {"0.001", true, 0.001f}, {"500", true, 500.0f},
                 {"500.1", false, 0}, {"-1", false, 0},        {"2.5", true, 2.5f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CPrefsFixture f;
        CMessageCapture capture;
        // Starts set so that the click on 174 clears it. The flag then tells whether the dialog's
        // other field was stored along with the scale.
        f.doc.m_writeOptions.rawGroups = 1;
        DriveNextModal(
            [&](QDialog& dlg)
            {
                TypeInto(Edit(dlg, 168), QString::fromLatin1(c.text));
                ClickControl(dlg, 174);
                ClickControl(dlg, 1);
                // A refused scale keeps the dialog open, and the driver must close it or the
                // helper reports a failure.
                if (dlg.isVisible())
                {
                    EXPECT_EQ(dlg.focusWidget(), Edit(dlg, 168));
                    ClickControl(dlg, 2);
                }
            });
        // The result is false for an accepted scale too, so it does not tell whether the settings
        // were stored.
        EXPECT_FALSE(DoOutputPrefsCommand(f.doc, nullptr));
        if (c.accepted)
        {
            EXPECT_TRUE(capture.m_messages.empty());
            EXPECT_FLOAT_EQ(f.doc.Model().m_outputScale, c.scale);
            EXPECT_EQ(f.doc.m_writeOptions.rawGroups, 0);
            continue;
        }
        ASSERT_EQ(capture.m_messages.size(), 1u);
        EXPECT_EQ(capture.m_messages[0].toStdString(),
                  "Please enter a number between 0.001 and 500.");
        EXPECT_EQ(f.doc.Model().m_outputScale, 1.0f);
        // The flag was clicked before the refusal, yet nothing is stored: the two fields take
        // effect together or not at all.
        EXPECT_EQ(f.doc.m_writeOptions.rawGroups, 1);
    }
}

// A model's own size is its scale, which may lie past what a user may type: the dialog keeps it
// while its text stands, and checks only a scale the user typed.
TEST(DialogPrefs, AModelsOwnScaleOutsideTheRangeIsKeptUntilChanged)
{
    // The empty string means that the edit is left alone; "600" is a typed value that lies past
    // the limit of 500.
    for (const char* typed : {"", "600"})
    {
        SCOPED_TRACE(typed);
        CPrefsFixture f;
        CMessageCapture capture;
        f.doc.Model().m_outputScale = 1234.5678;
        f.doc.m_writeOptions.rawGroups = 1;
        DriveNextModal(
            [&](QDialog& dlg)
            {
                if (*typed)
                    TypeInto(Edit(dlg, 168), QString::fromLatin1(typed));
                ClickControl(dlg, 174);
                ClickControl(dlg, 1);
                if (dlg.isVisible())
                    ClickControl(dlg, 2);
            });
        DoOutputPrefsCommand(f.doc, nullptr);
        // Compared exactly, so a scale rounded on its way through the edit's text would fail.
        EXPECT_EQ(f.doc.Model().m_outputScale, 1234.5678);
        EXPECT_EQ(capture.m_messages.size(), *typed ? 1u : 0u);
        // Untouched text lets OK succeed and the cleared flag is stored as 0. After typing 600 the
        // dialog is refused and cancelled, so the flag remains 1.
        EXPECT_EQ(f.doc.m_writeOptions.rawGroups, *typed ? 1 : 0);
    }
}

TEST(DialogPrefs, ExtrusionAmountRangeIsInclusive)
{
    const struct
    {
        const char* text;
        bool accepted;
    } cases[] = {{"100", true}, {"100.5", false}, {"0.01", true}, {"0.009", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        CPrefsFixture f;
        CMessageCapture capture;
        DriveNextModal(
            [&](QDialog& dlg)
            {
                EXPECT_TRUE(Check(dlg, 164)->isChecked());
                EXPECT_EQ(Edit(dlg, 104)->text().toStdString(), "1");
                TypeInto(Edit(dlg, 104), QString::fromLatin1(c.text));
                // This switches extrusion off, yet 100.5 and 0.009 are still refused: the amount
                // is checked whatever the box says.
                ClickControl(dlg, 164);
                ClickControl(dlg, 1);
                if (dlg.isVisible())
                    ClickControl(dlg, 2);
            });
        DoDxfPrefsCommand(f.doc, nullptr);
        if (c.accepted)
        {
            EXPECT_TRUE(capture.m_messages.empty());
            EXPECT_FLOAT_EQ(f.doc.m_readOptions.extrusionAmount,
                            QString::fromLatin1(c.text).toFloat());
            EXPECT_EQ(f.doc.m_readOptions.extrude2dPolylines, 0);
            continue;
        }
        ASSERT_EQ(capture.m_messages.size(), 1u);
        EXPECT_EQ(capture.m_messages[0].toStdString(),
                  "Please enter a number between 0.01 and 100.");
        EXPECT_EQ(f.doc.m_readOptions.extrusionAmount, 1.0f);
        // The check box had been clicked before the refusal, and cancelling must discard that
        // click too.
        EXPECT_EQ(f.doc.m_readOptions.extrude2dPolylines, 1);
    }
}

TEST(DialogPrefs, CullBackfacesAloneRedrawsWithoutRecalculatingNormals)
{
    CPrefsFixture f;
    f.SpoilNormal();
    DriveNextModal(
        [](QDialog& dlg)
        {
            ClickControl(dlg, 167);
            ClickControl(dlg, 1);
        });
    EXPECT_TRUE(DoViewPrefsCommand(f.doc, f.cull, f.drawNormals, nullptr));
    EXPECT_EQ(f.cull, 1);
    EXPECT_EQ(f.drawNormals, 0);
    // The wrong normal must survive, because culling affects drawing alone; the single update
    // shows that the redraw was still requested.
    EXPECT_TRUE(f.NormalSpoiled());
    EXPECT_EQ(f.view.m_updates, 1);
}

TEST(DialogPrefs, NewAngleOrDirectionRecalculatesNormals)
{
    const struct
    {
        const char* name;
        const char* angle;
        bool flipDirection;
        float storedAngle;
        // The second row retypes the angle of 70 that is already set, so the changed direction
        // alone has to cause the recalculation.
        short storedInOrder;
    } cases[] = {{"angle 70 to 45", "45", false, 45.0f, 1},
                 {"direction only", "70", true, 70.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPrefsFixture f;
        f.SpoilNormal();
        DriveNextModal(
            [&](QDialog& dlg)
            {
                EXPECT_EQ(Edit(dlg, 169)->text().toStdString(), "70");
                EXPECT_TRUE(Check(dlg, 172)->isChecked());
                TypeInto(Edit(dlg, 169), QString::fromLatin1(c.angle));
                if (c.flipDirection)
                    ClickControl(dlg, 172);
                ClickControl(dlg, 166);
                ClickControl(dlg, 1);
            });
        EXPECT_TRUE(DoViewPrefsCommand(f.doc, f.cull, f.drawNormals, nullptr));
        EXPECT_FALSE(f.NormalSpoiled());
        EXPECT_EQ(f.doc.Model().m_smoothingAngle, c.storedAngle);
        EXPECT_EQ(f.doc.Model().m_normalsInOrder, c.storedInOrder);
        EXPECT_EQ(f.drawNormals, 1);
        // Only a lower bound, unlike the culling test, which expects exactly one update.
        EXPECT_GE(f.view.m_updates, 1);
    }
}

TEST(DialogPrefs, SmoothingAngleOutsideZeroTo180IsRefused)
{
    CPrefsFixture f;
    CMessageCapture capture;
    DriveNextModal(
        [](QDialog& dlg)
        {
            // One past the upper limit. The dialog must still be open after OK, and the stored
            // angle must stay at 70.
            TypeInto(Edit(dlg, 169), QStringLiteral("181"));
            ClickControl(dlg, 1);
            EXPECT_TRUE(dlg.isVisible());
            ClickControl(dlg, 2);
        });
    EXPECT_FALSE(DoViewPrefsCommand(f.doc, f.cull, f.drawNormals, nullptr));
    ASSERT_EQ(capture.m_messages.size(), 1u);
    EXPECT_EQ(capture.m_messages[0].toStdString(), "Please enter a number between 0 and 180.");
    EXPECT_EQ(f.doc.Model().m_smoothingAngle, 70.0f);
}

TEST(DialogPrefs, CancelChangesNothing)
{
    const struct
    {
        const char* name;
        std::function<void(CPrefsFixture&)> run;
        std::vector<int> clicks;
        // The edit to type into, or 0 for a dialog without one.
        int edit;
    } cases[] = {
        {"sky", [](CPrefsFixture& f) { DoSkyCommand(f.doc, nullptr); }, {154}, 0},
        {"floor", [](CPrefsFixture& f) { DoFloorCommand(f.doc, nullptr); }, {160}, 163},
        {"dxf", [](CPrefsFixture& f) { DoDxfPrefsCommand(f.doc, nullptr); }, {164}, 104},
        {"view",
         [](CPrefsFixture& f) { DoViewPrefsCommand(f.doc, f.cull, f.drawNormals, nullptr); },
         {167, 166, 172},
         169},
        {"output", [](CPrefsFixture& f) { DoOutputPrefsCommand(f.doc, nullptr); }, {174}, 168},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPrefsFixture f;
        // These values differ from what the clicks below choose, so a command that stored its
        // dialog despite the cancel would be noticed.
        f.doc.m_writeOptions.floorOffset = 0.25f;
        f.doc.m_writeOptions.floorType = 2;
        f.doc.m_writeOptions.skyType = 1;
        f.SpoilNormal();
        const CSettings before(f);
        DriveNextModal(
            [&](QDialog& dlg)
            {
                for (int id : c.clicks)
                    ClickControl(dlg, id);
                // The text 3 lies within the scale, extrusion and angle ranges and differs from
                // what each edit shows at first, so it is the cancel that keeps it out and not a
                // refusal.
                if (c.edit)
                    TypeInto(Edit(dlg, c.edit), QStringLiteral("3"));
                ClickControl(dlg, 2);
            });
        c.run(f);
        EXPECT_TRUE(CSettings(f) == before);
        // The normal is not part of the snapshot, so it is checked separately: cancelling must not
        // recalculate or redraw either.
        EXPECT_TRUE(f.NormalSpoiled());
        EXPECT_EQ(f.view.m_updates, 0);
    }
}

TEST(DialogPrefs, ScreenshotShowsTheViewPreferences)
{
    CViewPrefsDlg dlg;
    // No command fills the dialog here, so the test sets the values itself before the window is
    // shown.
    dlg.m_angle = 70.0f;
    dlg.m_inOrder = 1;
    ShowExposed(dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "View Preferences");
    SaveScreenshot(dlg, QStringLiteral("view-preferences"));
}
