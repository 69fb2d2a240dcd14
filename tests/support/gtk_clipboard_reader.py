#!/usr/bin/python3
# A GTK 3 program that pastes: prints the text of the clipboard, then a NUL, then the text of
# the primary selection, in UTF-8, as GTK gets them from their owners (on X11 or Wayland, as
# GDK_BACKEND says); with --targets, the names of the clipboard's forms instead, one a line.
# Usage: gtk_clipboard_reader.py [--targets]
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

# On Wayland a program is told of the clipboard only while one of its windows has the keys.
window = Gtk.Window(title="clipboard reader")
window.show()
deadline = GLib.get_monotonic_time() + 5_000_000
while not window.is_active() and GLib.get_monotonic_time() < deadline:
    Gtk.main_iteration_do(False)
    GLib.usleep(10_000)

if sys.argv[1:] == ["--targets"]:
    found, targets = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD).wait_for_targets()
    print("\n".join(sorted(target.name() for target in targets)) if found else "")
    sys.exit(0)

texts = []
for selection in (Gdk.SELECTION_CLIPBOARD, Gdk.SELECTION_PRIMARY):
    text = Gtk.Clipboard.get(selection).wait_for_text()
    texts.append((text or "").encode("utf-8"))
sys.stdout.buffer.write(texts[0] + b"\0" + texts[1])
sys.stdout.buffer.flush()
