# SPDX-License-Identifier: GPL-3.0-or-later
"""A blind user's walk through the program with the Orca screen reader.

Not a test (what Orca says depends on its version and settings): it prints,
step by step, the lines Orca's debug log records as spoken, for the
accessibility page of the docs. Run inside tests/atspi/session.sh:

    tests/atspi/session.sh /usr/bin/python3 tests/atspi/orca_walk.py build-test/app/tabulo
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

FILES = ["alpha.txt", "beta.txt", "Документ.odt"]
# Only the steps named on the command line after the program, when any.


def key(*keys, pause=0.8):
    for k in keys:
        subprocess.run(["xdotool", "key", "--delay", "120", k], check=True, timeout=10)
        time.sleep(0.15)
    time.sleep(pause)


def focus_window():
    # No window manager gives the keyboard back when a dialog closes.
    subprocess.run(["xdotool", "search", "--sync", "--name", r"^Tabulo \(Ferlanda\)$", "windowfocus", "--sync"],
                   check=True, timeout=20, stdout=subprocess.DEVNULL)
    time.sleep(1)


def type_text(text, pause=0.8):
    subprocess.run(["xdotool", "type", "--delay", "40", text], check=True, timeout=30)
    time.sleep(pause)


def main():
    exe = sys.argv[1]
    only = sys.argv[2:]
    work = tempfile.mkdtemp(prefix="tabulo-orca-")
    folder = os.path.join(work, "Папка")
    os.makedirs(os.path.join(folder, "вложенная"))
    for name in FILES:
        with open(os.path.join(folder, name), "w") as f:
            f.write("x\n")
    log = os.path.join(work, "orca.log")
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
               XDG_DATA_HOME=os.path.join(work, ".local/share"), LC_ALL="C.UTF-8")
    app = subprocess.Popen([exe, folder], env=dict(env, QT_QPA_PLATFORM="xcb"),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(3)
    focus_window()
    orca = subprocess.Popen(["orca", "--replace", "--debug-file", log], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(8)
    steps = [
        ("Tab through the window", lambda: key("ctrl+l", *["Tab"] * 9, pause=1.5)),
        ("Arrows in the tree", lambda: key("ctrl+l", "shift+Tab", "Down", "Up", "Right", "Left", pause=1.5)),
        ("Arrows in the file list", lambda: key("ctrl+l", "Tab", "Down", "Down", "Up", pause=1.5)),
        ("A typed path and Enter", lambda: (key("ctrl+l"), type_text(folder + "/"), key("Return", pause=1.5))),
        ("«Готово» by its shortcut", lambda: key("ctrl+Return", pause=1.5)),
        ("«Очистить» by its shortcut", lambda: key("ctrl+shift+Delete", pause=1.5)),
        ("«Готово» again", lambda: key("ctrl+Return", pause=1.5)),
        ("Rename with F2, Escape", lambda: key("ctrl+l", "shift+Tab", "F2", "Escape", pause=1.5)),
        ("Rename from the menu, Escape",
         lambda: key("ctrl+l", "shift+Tab", "shift+F10", "Down", "Down", "Return", "Escape", pause=1.5)),
        ("The pane line by line", lambda: key("ctrl+l", "shift+Tab", "shift+Tab", "ctrl+Home", "Down", "Down",
                                              pause=1.5)),
        ("Flat review: current line (KP_8), previous line (KP_7), next line (KP_9), current word (KP_5)",
         lambda: [key(k, pause=1.2) for k in ("KP_Up", "KP_Home", "KP_Prior", "KP_Begin")]),
        ("The About dialog: F1, Tab over the links, Enter on «Закрыть»",
         lambda: key("F1", "Tab", "Tab", "Tab", "Tab", "Return", pause=3)),
        ("The save dialog: Ctrl+S, a name, Escape",
         lambda: (focus_window(), key("ctrl+s", pause=3), type_text("список"), key("Escape", pause=1.5))),
        ("The save dialog: Tab through it, Escape",
         lambda: (focus_window(), key("ctrl+s", pause=3), key(*["Tab"] * 10, pause=1.5), key("Escape", pause=1.5))),
    ]
    marks = [("Start: the window appears", 0)]
    try:
        for title, action in steps:
            if only and not any(o in title for o in only):
                continue
            marks.append((title, os.path.getsize(log)))
            action()
        time.sleep(1)
    finally:
        orca.terminate()
        app.terminate()
        for p in (orca, app):
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
    with open(log, "rb") as f:
        data = f.read()
    if os.environ.get("TABULO_ORCA_LOG"):
        shutil.copy(log, os.environ["TABULO_ORCA_LOG"])
    shutil.rmtree(work, ignore_errors=True)
    ends = [m[1] for m in marks[1:]] + [len(data)]
    # What Orca speaks, a line break inside it included; key echoes left out.
    spoken = re.compile(rb"SPEECH OUTPUT: '(.*?)' ?\[?\{'established", re.S)
    for (title, start), end in zip(marks, ends):
        print(f"## {title}")
        for m in spoken.finditer(data[start:end]):
            said = b" ".join(m.group(1).split()).decode(errors="replace")
            if said and not m.group(1).endswith(b" "):
                print("   ", said)
    return 0


if __name__ == "__main__":
    sys.exit(main())
