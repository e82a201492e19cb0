#pragma once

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
};

constexpr int kToolPictureWidth = 16;
constexpr int kToolPictureHeight = 15;

QPixmap ToolbarPicture(CToolPicture picture);
QPixmap ProgramIcon(); // 32 x 32: a wire cube
