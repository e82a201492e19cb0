#pragma once

#include <QIcon>
#include <QPixmap>

// The toolbar's 16 x 15 pictures and the program's icon, drawn in code.
enum class CToolPicture
{
    kNew,
    kOpen,
    kSave,
    kCut,
    kCopy,
    kPaste,
    kZoomIn,
    kZoomOut,
    kRotate,
    kMirrorX,
    kMirrorY,
    kMirrorZ,
    kInformation,
    kColors,
    kFloor,
    kSky,
    kPrint,
    kAbout,
    kRender,
    kShading,
};

constexpr int kToolPictureWidth = 16;
constexpr int kToolPictureHeight = 15;

// Drawn for a screen of this device pixel ratio: as many device pixels as it takes, so the
// picture stays sharp.
QPixmap ToolbarPicture(CToolPicture picture, qreal devicePixelRatio = 1.0);
// The picture at 16 x 15 and drawn again for each device pixel ratio of the screens present.
QIcon ToolbarIcon(CToolPicture picture);
QPixmap ProgramIcon(); // 32 x 32: a wire cube
