#include "view/ViewCommands.h"

#include "document/CMeshwrightDoc.h"

// Placeholders until the dialogs are built.
bool DoRotateCommand(CMeshwrightDoc&, QWidget*)
{
    return false;
}
bool DoColorsCommand(CMeshwrightDoc&, QWidget*)
{
    return false;
}
void DoInformationCommand(CMeshwrightDoc& doc)
{
    doc.InfoMessage("%s", doc.InformationText().c_str());
}
bool DoSkyCommand(CMeshwrightDoc&, QWidget*)
{
    return false;
}
bool DoFloorCommand(CMeshwrightDoc&, QWidget*)
{
    return false;
}
bool DoDxfPrefsCommand(CMeshwrightDoc&, QWidget*)
{
    return false;
}
bool DoViewPrefsCommand(CMeshwrightDoc&, short&, short&, QWidget*)
{
    return false;
}
bool DoOutputPrefsCommand(CMeshwrightDoc&, QWidget*)
{
    return false;
}
