// meshwright-convert: the headless converter. It drives the same document as the desktop
// program: open INPUT by its extension, apply the options, save to OUTPUT.

#include "convert/ConvertRun.h"

int main(int argc, char** argv)
{
    return ConvertMain(argc, argv);
}
