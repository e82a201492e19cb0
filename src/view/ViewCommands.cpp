#include "view/ViewCommands.h"

#include "document/CMeshwrightDoc.h"
#include "view/dialogs/CColorTextureDlg.h"
#include "view/dialogs/CRotateDlg.h"
#include "view/dialogs/PreferenceDialogs.h"

bool DoRotateCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    CRotateDlg dlg(parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // About the fixed model axes, x first; a zero angle is no rotation at all.
    if (dlg.m_rotateX != 0.0f)
        doc.RotateX(dlg.m_rotateX, false);
    if (dlg.m_rotateY != 0.0f)
        doc.RotateY(dlg.m_rotateY, false);
    if (dlg.m_rotateZ != 0.0f)
        doc.RotateZ(dlg.m_rotateZ, false);
    return true;
}

bool DoColorsCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    if (doc.GroupCount() == 0)
        return false;
    CColorTextureDlg dlg(&doc, parent);
    dlg.exec(); // the groups were edited live: every way of closing keeps the changes
    if (dlg.m_activeChanged == 1)
    {
        doc.Center(false);
        doc.Unitize(true, false);
    }
    return true;
}

void DoInformationCommand(CMeshwrightDoc& doc)
{
    doc.InfoMessage("%s", doc.InformationText().c_str());
}

bool DoSkyCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    CSkyDlg dlg(parent);
    dlg.m_skyIndex = doc.m_skyType;
    if (dlg.exec() == QDialog::Accepted)
        doc.m_skyType = dlg.m_skyIndex;
    return false;
}

bool DoFloorCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    // Every opening proposes the lowest active point, in output units.
    doc.ComputeRange();
    CFloorDlg dlg(parent);
    dlg.m_offset = doc.m_minY * doc.m_outputScale;
    dlg.m_floorIndex = doc.m_floorType;
    if (dlg.exec() == QDialog::Accepted)
    {
        doc.m_floorOffset = dlg.m_offset / doc.m_outputScale;
        doc.m_floorType = dlg.m_floorIndex;
    }
    return false;
}

bool DoDxfPrefsCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    CDxfPrefsDlg dlg(parent);
    dlg.m_extrude = doc.m_extrude2dPolylines;
    dlg.m_amount = doc.m_extrusionAmount;
    if (dlg.exec() == QDialog::Accepted)
    {
        doc.m_extrude2dPolylines = dlg.m_extrude;
        doc.m_extrusionAmount = dlg.m_amount;
    }
    return false;
}

bool DoViewPrefsCommand(CMeshwrightDoc& doc, short& cullBackfaces, short& drawNormals,
                        QWidget* parent, QString* povrayPath)
{
    CViewPrefsDlg dlg(parent);
    if (povrayPath)
        dlg.m_povrayPath = *povrayPath;
    dlg.m_cull = cullBackfaces;
    dlg.m_drawNormals = drawNormals;
    dlg.m_inOrder = doc.m_normalsInOrder;
    dlg.m_angle = doc.m_smoothingAngle;
    const short oldInOrder = doc.m_normalsInOrder;
    const float oldAngle = doc.m_smoothingAngle;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    cullBackfaces = dlg.m_cull;
    drawNormals = dlg.m_drawNormals;
    if (povrayPath)
        *povrayPath = dlg.m_povrayPath.trimmed();
    if (dlg.m_inOrder != oldInOrder || dlg.m_angle != oldAngle)
    {
        doc.m_normalsInOrder = dlg.m_inOrder;
        doc.m_smoothingAngle = dlg.m_angle;
        doc.CalculateNormals();
    }
    doc.UpdateViews();
    return true;
}

bool DoOutputPrefsCommand(CMeshwrightDoc& doc, QWidget* parent)
{
    COutputPrefsDlg dlg(parent);
    dlg.m_scale = static_cast<float>(doc.m_outputScale);
    dlg.m_rawGroups = doc.m_rawGroups;
    if (dlg.exec() == QDialog::Accepted)
    {
        if (dlg.m_scaleChanged) // else the model's own, which may lie past what a user types
            doc.m_outputScale = dlg.m_scale;
        doc.m_rawGroups = dlg.m_rawGroups;
    }
    return false; // the scale acts on the next writing only
}
