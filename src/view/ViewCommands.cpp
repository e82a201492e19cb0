/*
 * Runs the view's menu commands on the document's model and options. The preference, sky and floor
 * commands fill a dialog from the current values and store the answers only when it was accepted,
 * while the colour dialog edits the groups as long as it is open. Repair and Simplify work through
 * WithinMemory, then mark the document modified and update its views themselves. The result tells
 * the caller whether to redraw; settings kept in the read or write options give false.
 */
#include "view/ViewCommands.h"

#include "document/CMeshwrightDoc.h"
#include "document/UserInterface.h"
#include "model/MeshRepair.h"
#include "model/MeshSimplify.h"
#include "model/MeshTopology.h"
#include "view/dialogs/CColorTextureDlg.h"
#include "view/dialogs/CRotateDlg.h"
#include "view/dialogs/CSimplifyDlg.h"
#include "view/dialogs/PreferenceDialogs.h"

#include <new>

bool DoRotateCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    C3dModel& model = doc.Model();
    CRotateDlg dlg(parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // About the fixed model axes, x first; a zero angle is no rotation at all.
    if (dlg.m_rotateX != 0.0f)
        model.RotateX(dlg.m_rotateX, false);
    if (dlg.m_rotateY != 0.0f)
        model.RotateY(dlg.m_rotateY, false);
    if (dlg.m_rotateZ != 0.0f)
        model.RotateZ(dlg.m_rotateZ, false);
    // An accepted dialog gives true even when all three angles are zero.
    return true;
}

bool DoColorsCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    if (doc.Model().GroupCount() == 0)
        return false;
    CColorTextureDlg dlg(&doc, parent);
    dlg.exec(); // the groups were edited live: every way of closing keeps the changes
    // Ignoring a group changes which ones are active, so Center and Unitize run again, once after
    // the dialog closes instead of at each click.
    if (dlg.m_activeChanged == 1)
    {
        doc.Model().Center(false);
        doc.Model().Unitize(true, false);
    }
    return true;
}

void DoInformationCommand(CMeshwrightDoc& doc)
{
    // Longer than a message holds: straight to the box where there is one.
    const std::string text =
        doc.Model().InformationText() + "\n" + MeshInformationText(doc.Model());
    // Passed as an argument to %s, the text may hold percent signs without being read as a format.
    if (CUserInterface* ui = doc.GetUserInterface())
        ui->ShowInfo(text.c_str());
    else
        doc.InfoMessage("%s", text.c_str());
}

namespace
{
// Runs a mesh operation; false, with the message, when memory ran out on the way.
template <typename Operation> bool WithinMemory(CMeshwrightDoc& doc, Operation operation)
{
    // Only bad_alloc is caught; any other exception goes on to the caller. The operation may have
    // changed part of the model before it threw, so the views are updated here too.
    try
    {
        operation();
        return true;
    }
    catch (const std::bad_alloc&)
    {
        doc.EndWait();
        doc.ErrorMessage("Out of Memory");
        doc.UpdateAllViews(nullptr);
        return false;
    }
}
} // namespace

bool DoRepairCommand(CMeshwrightDoc& doc)
{
    CRepairReport r;
    // Running out of memory counts as a change, since the model may be partly worked on.
    if (!WithinMemory(doc, [&] { r = RepairMesh(doc.Model()); }))
        return true;
    // Any one of the four counts makes it a change: 0 + 0 + 2 + 0 is enough. The surface counts
    // are only reported.
    const bool changed = r.degenerate + r.duplicates + r.shortened + r.flipped > 0;
    if (changed)
    {
        doc.SetModifiedFlag(true);
        doc.UpdateAllViews(nullptr);
    }
    doc.InfoMessage("Repair: %lld polygons of no area and %lld repeated ones dropped, %lld "
                    "turned; %lld surfaces, %lld turned outward, %lld that cannot be oriented.",
                    r.degenerate, r.duplicates, r.flipped, r.surfaces, r.turnedOutward,
                    r.unorientable);
    return changed;
}

bool DoSimplifyCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    // Counted before the dialog opens, because the dialog is given the number.
    const long long before = ComputeMeshStats(doc.Model()).triangles;
    CSimplifyDlg dlg(before, parent);
    // A share of 1 or more would keep every triangle, so it ends like a cancelled dialog; 0.5 goes
    // on to SimplifyMesh.
    if (dlg.exec() != QDialog::Accepted || dlg.m_ratio >= 1.0f)
        return false;
    CSimplifyOptions options;
    options.ratio = dlg.m_ratio;
    CSimplifyReport r;
    if (!WithinMemory(doc, [&] { r = SimplifyMesh(doc.Model(), options); }))
        return true;
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews(nullptr);
    doc.InfoMessage("Simplify: %lld triangles before, %lld after.", r.before, r.after);
    return true;
}

bool DoSkyCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    CSkyDlg dlg(parent);
    dlg.m_skyIndex = doc.m_writeOptions.skyType;
    if (dlg.exec() == QDialog::Accepted)
        doc.m_writeOptions.skyType = dlg.m_skyIndex;
    return false;
}

bool DoFloorCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    C3dModel& model = doc.Model();
    // Every opening proposes the lowest active point, in output units.
    model.ComputeRange();
    CFloorDlg dlg(parent);
    // Shown in output units but stored in the model's: with a lowest point of -2 and a scale of
    // 2.5 the dialog opens at -5, and an entered -10 is stored as -4. The scale must not be zero.
    dlg.m_offset = model.m_minY * model.m_outputScale;
    dlg.m_floorIndex = doc.m_writeOptions.floorType;
    if (dlg.exec() == QDialog::Accepted)
    {
        doc.m_writeOptions.floorOffset = dlg.m_offset / model.m_outputScale;
        doc.m_writeOptions.floorType = dlg.m_floorIndex;
    }
    return false;
}

bool DoDxfPrefsCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    CDxfPrefsDlg dlg(parent);
    dlg.m_extrude = doc.m_readOptions.extrude2dPolylines;
    dlg.m_amount = doc.m_readOptions.extrusionAmount;
    if (dlg.exec() == QDialog::Accepted)
    {
        // The model in hand stays as it is; these are options for reading.
        doc.m_readOptions.extrude2dPolylines = dlg.m_extrude;
        doc.m_readOptions.extrusionAmount = dlg.m_amount;
    }
    return false;
}

bool DoViewPrefsCommand(CMeshwrightDoc& doc, short& cullBackfaces, short& drawNormals,
                        QWidget* parent, QString* povrayPath)
{
    C3dModel& model = doc.Model();
    CViewPrefsDlg dlg(parent);
    if (povrayPath)
        dlg.m_povrayPath = *povrayPath;
    dlg.m_cull = cullBackfaces;
    dlg.m_drawNormals = drawNormals;
    dlg.m_inOrder = model.m_normalsInOrder;
    dlg.m_angle = model.m_smoothingAngle;
    const short oldInOrder = model.m_normalsInOrder;
    const float oldAngle = model.m_smoothingAngle;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    cullBackfaces = dlg.m_cull;
    drawNormals = dlg.m_drawNormals;
    // Blanks alone become an empty path, which the render window takes as povray on the PATH.
    if (povrayPath)
        *povrayPath = dlg.m_povrayPath.trimmed();
    if (dlg.m_inOrder != oldInOrder || dlg.m_angle != oldAngle)
    {
        // CalculateNormals takes no arguments, so both values must be in the model before it runs.
        model.m_normalsInOrder = dlg.m_inOrder;
        model.m_smoothingAngle = dlg.m_angle;
        model.CalculateNormals();
    }
    doc.UpdateAllViews(nullptr);
    return true;
}

bool DoOutputPrefsCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    COutputPrefsDlg dlg(parent);
    dlg.m_scale = static_cast<float>(doc.Model().m_outputScale);
    dlg.m_rawGroups = doc.m_writeOptions.rawGroups;
    if (dlg.exec() == QDialog::Accepted)
    {
        if (dlg.m_scaleChanged) // else the model's own, which may lie past what a user types
            doc.Model().m_outputScale = dlg.m_scale;
        doc.m_writeOptions.rawGroups = dlg.m_rawGroups;
    }
    return false; // the scale acts on the next writing only
}
