#pragma once

// The view's model commands that run a dialog: each takes the document, the parent window
// and, where needed, the view's two drawing flags, and returns true when the view must be
// invalidated (redrawn with erasing).

class QString;
class QWidget;
class CMeshwrightDoc;

bool DoRotateCommand(CMeshwrightDoc& doc, QWidget* parent);
bool DoColorsCommand(CMeshwrightDoc& doc, QWidget* parent);
void DoInformationCommand(CMeshwrightDoc& doc);
// Object > Repair: says what it changed in a box.
bool DoRepairCommand(CMeshwrightDoc& doc);
// Object > Simplify...: the share from the dialog; says how many triangles are left.
bool DoSimplifyCommand(CMeshwrightDoc& doc, QWidget* parent);
bool DoSkyCommand(CMeshwrightDoc& doc, QWidget* parent);
bool DoFloorCommand(CMeshwrightDoc& doc, QWidget* parent);
bool DoDxfPrefsCommand(CMeshwrightDoc& doc, QWidget* parent);
// Stores the flags (and the path of povray, where given); recomputes normals when the
// direction or the angle changed.
bool DoViewPrefsCommand(CMeshwrightDoc& doc, short& cullBackfaces, short& drawNormals,
                        QWidget* parent, QString* povrayPath = nullptr);
bool DoOutputPrefsCommand(CMeshwrightDoc& doc, QWidget* parent);
