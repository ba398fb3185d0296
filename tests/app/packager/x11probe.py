#!/usr/bin/env python3
"""Looks at the windows of another program on an X display, for the installer
tests: lists the viewable top-level windows whose title holds a text (id, place,
size), saves one of them by id as a PNG, and prints the text of the CLIPBOARD
selection (the test selects the text in a window and copies it first). Standard
library and libX11 only; the window walk and the PNG writer are scripts/x11window.py's.

    x11probe.py windows   --display :N --title TEXT
    x11probe.py grab      --display :N --id ID --out FILE.png
    x11probe.py clipboard --display :N [--wait SECONDS]

Exit status 0 when done (the clipboard's text, or one window a line: "id x y
width height pid"), 1 when nothing was found, 2 when the display cannot be opened."""
import argparse
import ctypes
import ctypes.util
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import x11window  # noqa: E402

X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
Window = ctypes.c_ulong
Atom = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XCreateSimpleWindow.restype = Window
X.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
X.XInternAtom.restype = Atom
X.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X.XGetSelectionOwner.restype = Window
X.XGetSelectionOwner.argtypes = [ctypes.c_void_p, Atom]
X.XConvertSelection.argtypes = [ctypes.c_void_p, Atom, Atom, Atom, Window, ctypes.c_ulong]
X.XPending.argtypes = [ctypes.c_void_p]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
X.XGetWindowProperty.argtypes = [ctypes.c_void_p, Window, Atom, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                 Atom, ctypes.POINTER(Atom), ctypes.POINTER(ctypes.c_int),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_void_p)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]

SELECTION_NOTIFY = 31


class XSelectionEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("requestor", Window), ("selection", Atom), ("target", Atom),
                ("property", Atom), ("time", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("selection", XSelectionEvent), ("pad", ctypes.c_long * 24)]


def window_pid(dpy, w):
    """The _NET_WM_PID of a window (the process that shows it), 0 when unknown: window
    ids are reused by the next program that connects, process ids are not."""
    atom = x11window.X.XInternAtom(dpy, b"_NET_WM_PID", 0)
    actual = x11window.Atom()
    fmt = ctypes.c_int()
    count = ctypes.c_ulong()
    after = ctypes.c_ulong()
    data = ctypes.c_void_p()
    if x11window.X.XGetWindowProperty(dpy, w, atom, 0, 1, 0, 0, ctypes.byref(actual), ctypes.byref(fmt),
                                      ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 \
            or not data.value:
        return 0
    pid = ctypes.cast(data.value, ctypes.POINTER(ctypes.c_ulong))[0] if count.value else 0
    x11window.X.XFree(data)
    return pid


def list_windows(dpy, title):
    found = 0
    root = X.XDefaultRootWindow(dpy)
    for w in x11window.windows(dpy, root):
        attrs = x11window.XWindowAttributes()
        if not x11window.X.XGetWindowAttributes(dpy, w, ctypes.byref(attrs)) or attrs.map_state != x11window.IS_VIEWABLE:
            continue
        if title in x11window.window_title(dpy, w):
            print(w, attrs.x, attrs.y, attrs.width, attrs.height, window_pid(dpy, w))
            found += 1
    return 0 if found else 1


def grab(dpy, w, out):
    attrs = x11window.XWindowAttributes()
    if not x11window.X.XGetWindowAttributes(dpy, w, ctypes.byref(attrs)):
        return 1
    return 0 if x11window.grab(dpy, w, attrs, out) else 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["windows", "grab", "clipboard"])
    parser.add_argument("--display", required=True)
    parser.add_argument("--title")
    parser.add_argument("--id", type=int)
    parser.add_argument("--out")
    parser.add_argument("--wait", type=float, default=5)
    args = parser.parse_args()
    dpy = X.XOpenDisplay(args.display.encode())
    if not dpy:
        print("cannot open display " + args.display, file=sys.stderr)
        return 2
    xdpy = x11window.X.XOpenDisplay(args.display.encode())
    if args.action == "windows":
        return list_windows(xdpy, args.title or "")
    if args.action == "grab":
        return grab(xdpy, args.id, args.out)
    clipboard = X.XInternAtom(dpy, b"CLIPBOARD", 0)
    utf8 = X.XInternAtom(dpy, b"UTF8_STRING", 0)
    prop = X.XInternAtom(dpy, b"MV_CLIPBOARD", 0)
    if not X.XGetSelectionOwner(dpy, clipboard):
        return 1
    w = X.XCreateSimpleWindow(dpy, X.XDefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0)
    X.XConvertSelection(dpy, clipboard, utf8, prop, w, 0)
    X.XFlush(dpy)
    deadline = time.monotonic() + args.wait
    event = XEvent()
    while time.monotonic() < deadline:
        if not X.XPending(dpy):
            time.sleep(0.05)
            continue
        X.XNextEvent(dpy, ctypes.byref(event))
        if event.type != SELECTION_NOTIFY:
            continue
        if not event.selection.property:
            return 1
        actual = Atom()
        fmt = ctypes.c_int()
        count = ctypes.c_ulong()
        after = ctypes.c_ulong()
        data = ctypes.c_void_p()
        if X.XGetWindowProperty(dpy, w, prop, 0, 1 << 22, 1, 0, ctypes.byref(actual), ctypes.byref(fmt),
                                ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
            return 1
        sys.stdout.write(ctypes.string_at(data.value, count.value).decode("utf-8", "replace"))
        X.XFree(data)
        X.XCloseDisplay(dpy)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
