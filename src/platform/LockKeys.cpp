/*
 * Reads the lock states from the X server by indicator name when built with X11 support, and
 * otherwise reports them as unknown. A result with known false says nothing through its other
 * fields.
 */
#include "platform/LockKeys.h"

#include <QGuiApplication>

#if defined(MW_HAVE_X11)
#include <QtGui/qguiapplication_platform.h>
// Xlib's macros (None, Bool, Status) would clash with Qt's names: it comes last.
#include <X11/XKBlib.h>

namespace
{
bool IndicatorOn(Display* display, const char* name)
{
    // True asks for an existing atom only, so a name the server has never seen gives 0 and reads
    // as off.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == 0)
        return false;
    int on = 0;
    return XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) && on;
}
} // namespace

CLockKeys ReadLockKeys()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return {};
    CLockKeys keys;
    keys.known = true;
    keys.caps = IndicatorOn(display, "Caps Lock");
    keys.num = IndicatorOn(display, "Num Lock");
    keys.scroll = IndicatorOn(display, "Scroll Lock");
    return keys;
}
#else
CLockKeys ReadLockKeys()
{
    return {};
}
#endif
