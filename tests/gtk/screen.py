"""A person's hands and eyes on the virtual display: the pointer and the keys through XTest, a
window manager to start and stop, and screenshots of any part of the screen."""

import ctypes
import os
import struct
import subprocess
import time
import zlib

from harness import ARTIFACTS, _WindowAttributes, wait_for


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int), ("format", ctypes.c_int),
                ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XStringToKeysym.restype = ctypes.c_ulong
        self.x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                              ctypes.c_long, ctypes.c_int, ctypes.c_ulong,
                                              ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                              ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                              ctypes.POINTER(ctypes.c_void_p)]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                      ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                      ctypes.POINTER(ctypes.c_uint)]
        self.x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_WindowAttributes)]
        self.x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                 ctypes.c_int, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                                 ctypes.POINTER(ctypes.c_ulong)]
        self.x.XFree.argtypes = [ctypes.c_void_p]
        self.x.XDeleteProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        self.display = self.x.XOpenDisplay(None)
        assert self.display, "no X display"
        self.root = self.x.XDefaultRootWindow(self.display)

    def window(self, width, height, name="Wrenfield"):
        """The window of that name and size at any depth (a window manager reparents windows):
        {id, viewable, x, y} with x and y on the screen; None when there is none."""
        def search(parent):
            root, up = ctypes.c_ulong(), ctypes.c_ulong()
            children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
            if not self.x.XQueryTree(self.display, parent, ctypes.byref(root), ctypes.byref(up), ctypes.byref(children),
                                     ctypes.byref(count)):
                return None
            found = None
            for i in range(count.value):
                child = children[i]
                title = ctypes.c_char_p()
                attributes = _WindowAttributes()
                self.x.XGetWindowAttributes(self.display, child, ctypes.byref(attributes))
                if (self.x.XFetchName(self.display, child, ctypes.byref(title)) and title.value
                        and title.value.decode() == name and (attributes.width, attributes.height) == (width, height)):
                    x, y, ignored = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
                    self.x.XTranslateCoordinates(self.display, child, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                                 ctypes.byref(ignored))
                    found = {"id": child, "viewable": attributes.map_state == 2, "x": x.value, "y": y.value}
                else:
                    found = search(child)
                if found:
                    break
            if children:
                self.x.XFree(children)
            return found
        return search(self.root)

    def click(self, x, y, button=1):
        self.xtst.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self.x.XSync(self.display, 0)
        time.sleep(0.05)
        self.xtst.XTestFakeButtonEvent(self.display, button, 1, 0)
        self.xtst.XTestFakeButtonEvent(self.display, button, 0, 50)
        self.x.XSync(self.display, 0)

    def key(self, name):
        """Presses and releases one key by its keysym name, for example "Down" or "Return"."""
        code = self.x.XKeysymToKeycode(self.display, self.x.XStringToKeysym(name.encode()))
        assert code, f"no key {name}"
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 30)
        self.x.XSync(self.display, 0)

    def window_manager_running(self):
        """Whether a window manager announces itself on the root window (EWMH)."""
        atom = self.x.XInternAtom(self.display, b"_NET_SUPPORTING_WM_CHECK", 0)
        kind, fmt, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        self.x.XGetWindowProperty(self.display, self.root, atom, 0, 1, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                  ctypes.byref(count), ctypes.byref(after), ctypes.byref(data))
        return count.value > 0

    def forget_window_manager(self):
        """Removes the mark a window manager leaves on the root window when it is killed."""
        atom = self.x.XInternAtom(self.display, b"_NET_SUPPORTING_WM_CHECK", 0)
        self.x.XDeleteProperty(self.display, self.root, atom)
        self.x.XSync(self.display, 0)

    def screenshot(self, name, x, y, width, height):
        """Saves that part of the screen as a PNG in the artifacts folder; returns its path."""
        image = self.x.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        assert image, "the X server gave no image"
        picture = image.contents
        assert picture.bits_per_pixel == 32, picture.bits_per_pixel
        rows = []
        for row in range(height):
            line = ctypes.string_at(ctypes.addressof(picture.data.contents) + row * picture.bytes_per_line, width * 4)
            pixels = bytearray()
            for column in range(width):
                blue, green, red = line[column * 4], line[column * 4 + 1], line[column * 4 + 2]
                pixels += bytes((red, green, blue))
            rows.append(bytes(pixels))
        return save_png(name, width, height, rows)


def save_png(name, width, height, rows):
    """Saves rows of RGB bytes as a PNG in the artifacts folder; returns its path."""
    chunk = lambda kind, data: struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(b"".join(b"\0" + row for row in rows), 9)) + chunk(b"IEND", b""))
    path = os.path.join(ARTIFACTS, name)
    with open(path, "wb") as out:
        out.write(png)
    return path


class WindowManager:
    """openbox on the virtual display, for as long as the `with` block runs."""

    def __init__(self, screen):
        self.screen = screen
        self.process = None

    def __enter__(self):
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox to manage the screen", self.screen.window_manager_running)
        return self

    def __exit__(self, *_):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.screen.forget_window_manager()
