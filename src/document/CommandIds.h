/*
 * Numbers the menu and toolbar commands. CMeshwrightDoc finds the format to open or save by
 * comparing these ids with its command tables, so two commands must not share a value.
 */
#pragma once

// Command identifiers of the menus and the toolbar.
enum CCommandId : int
{
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,

    ID_OPEN_OBJ = 32802,
    ID_OPEN_DXF = 32803,
    ID_OPEN_RAW = 32804,
    ID_OPEN_3DS = 32805,
    ID_OPEN_NFF = 32806,
    ID_OPEN_TPO = 32807,
    ID_OPEN_GEO = 32808,

    ID_SAVE_DXF = 32810,
    ID_SAVE_OBJ = 32811,
    ID_SAVE_POV = 32812,
    ID_SAVE_INC = 32813,
    ID_SAVE_RAW = 32814,
    ID_SAVE_TPO = 32815,
    ID_SAVE_NFF = 32818,
    ID_SAVE_ASC = 32819,
    ID_SAVE_PSB = 32820,
};
