/*
 * Numbers the commands that the main window registers as actions and later switches on, adding to
 * those of the document's header. The numbers share one int space with the document's, so a new
 * one must differ from both sets.
 */
#pragma once

#include "document/CommandIds.h"

// Commands of the view, the frame and the application besides the document's file commands.
enum CAppCommandId : int
{
    ID_OBJECT_ROTATE = 32781,
    ID_OBJECT_COLORS = 32782,
    ID_MIRROR_X = 32783,
    ID_MIRROR_Y = 32784,
    ID_MIRROR_Z = 32785,
    ID_ZOOM_IN = 32786,
    ID_ZOOM_OUT = 32787,
    ID_BACKGROUND_FLOOR = 32792,
    ID_BACKGROUND_SKY = 32794,
    ID_PREFS_DXF = 32796,
    ID_PREFS_VIEW = 32797,
    ID_OBJECT_INFORMATION = 32798,
    ID_PREFS_OUTPUT = 32799,
    ID_VIEW_FIT = 32900,
    ID_VIEW_RESET = 32901,
    ID_VIEW_RENDER = 32902,
    ID_VIEW_UP_Y = 32903,
    ID_VIEW_UP_Z = 32904,
    ID_VIEW_MESSAGES = 32905,

    ID_FILE_PRINT_SETUP = 57606,
    // First of a run: the recent file at index i carries this number plus i.
    ID_FILE_MRU_FILE1 = 57616,
    ID_EDIT_COPY = 57634,
    ID_EDIT_CUT = 57635,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP = 57667,
    ID_HELP_USING = 57668,
    ID_CONTEXT_HELP = 57670,
    ID_NEXT_PANE = 57680,
    ID_PREV_PANE = 57681,
    ID_VIEW_TOOLBAR = 59392,
    ID_VIEW_STATUS_BAR = 59393,
};

// Equal to the numbers of the commands that show and hide these bars.
constexpr int kToolBarId = 59392;
constexpr int kStatusBarId = 59393;
