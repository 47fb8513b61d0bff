# SPDX-License-Identifier: GPL-3.0-or-later
"""How soon Orca speaks in a big folder, and what a typed key costs at the
end of a big pane with Orca and without it.

Run by bench_accessibility inside tests/atspi/session.sh:

    orca_speech.py TABULO FILES

Orca's debug log is the record of what it speaks; the time of each spoken
line is the last time stamp Orca wrote before it (its log stamps every event
it takes in), against the time each key was sent, on the same clock.
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "atspi"))
import atspi  # noqa: E402

STAMP = re.compile(rb"^(\d\d):(\d\d):(\d\d)\.(\d{6}) - ", re.M)
SPOKEN = re.compile(rb"SPEECH OUTPUT: '(.*?)'", re.S)


def now():
    t = datetime.datetime.now()
    return t.hour * 3600 + t.minute * 60 + t.second + t.microsecond / 1e6


def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True, timeout=60)


def focus_window():
    # No window manager: the window takes the keyboard by itself, and back
    # when a box closes.
    subprocess.run(["xdotool", "search", "--sync", "--name", r"^Tabulo \(Ferlanda\)$", "windowfocus", "--sync"],
                   check=True, timeout=600, stdout=subprocess.DEVNULL)


def speech(log):
    """(time, words) of every line Orca spoke, in order."""
    try:
        with open(log, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    stamps = [(m.start(), int(m[1]) * 3600 + int(m[2]) * 60 + int(m[3]) + int(m[4]) / 1e6)
              for m in STAMP.finditer(data)]
    out, i, last = [], 0, None
    for m in SPOKEN.finditer(data):
        while i < len(stamps) and stamps[i][0] < m.start():
            last = stamps[i][1]
            i += 1
        words = b" ".join(m[1].split()).decode(errors="replace")
        if words and last is not None:
            out.append((last, words))
    return out


def wait_spoken(log, since, match, seconds):
    """The first line spoken after since that match accepts, and when."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for at, words in speech(log):
            if at >= since and match(words):
                return at, words
        time.sleep(0.2)
    return None, None


def pane_of(app):
    return next(n for n in app.descendants() if n.name() == "Результаты" and atspi.TEXT in n.interfaces())


def typing(pane, keys=20):
    """Milliseconds a typed key takes at the end of the pane: keys typed at
    once, until the pane holds them all."""
    pane.grab_focus()
    time.sleep(1)
    key("ctrl+End")
    time.sleep(1)
    n = pane.character_count()
    start = time.monotonic()
    subprocess.run(["xdotool", "type", "--delay", "0", "x" * keys], check=True, timeout=120)
    while pane.character_count() < n + keys:
        time.sleep(0.005)
    return (time.monotonic() - start) * 1000 / keys


def main():
    exe, count = sys.argv[1], int(sys.argv[2])
    work = tempfile.mkdtemp(prefix="tabulo-orca-bench-")
    folder = os.path.join(work, "big")
    os.mkdir(folder)
    for i in range(count):
        open(os.path.join(folder, f"file-{i:07}.txt"), "wb").close()
    log = os.path.join(work, "orca.log")
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=os.path.join(work, ".config"),
               XDG_DATA_HOME=os.path.join(work, ".local/share"), LC_ALL="C.UTF-8")
    # Orca's own start, with its debug log written line by line as it speaks
    # (Orca buffers it, which would hold a spoken line back for minutes).
    start_orca = ("import builtins, sys\n"
                  "plain = builtins.open\n"
                  "builtins.open = lambda f, m='r', *a, **k: plain(f, m, 1) if f == sys.argv[-1] else plain(f, m, *a, **k)\n"
                  "sys.argv = ['orca', '--replace', '--debug-file', sys.argv[-1]]\n"
                  "exec(compile(plain('/usr/bin/orca').read(), '/usr/bin/orca', 'exec'))\n")
    orca = subprocess.Popen([sys.executable, "-c", start_orca, log], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    app = None
    rows = []
    try:
        wait_spoken(log, 0, lambda w: "Screen reader on" in w, 30)
        sent = now()
        app = subprocess.Popen([exe, folder], env=dict(env, QT_QPA_PLATFORM="xcb"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        focus_window()
        shown = now()
        frame, _ = wait_spoken(log, sent, lambda w: "Tabulo (Ferlanda)" in w, 600)
        after, words = wait_spoken(log, frame or shown, lambda w: "Tabulo (Ferlanda)" not in w
                                   and "Screen reader" not in w, 600)
        rows.append(("start-up: the word after the frame, from the window", after, shown, words))

        sent = now()
        key("ctrl+l")
        wait_spoken(log, sent, lambda w: "Путь" in w, 600)
        time.sleep(1)
        sent = now()
        key("Tab")
        at, words = wait_spoken(log, sent, lambda w: "file-" in w or "Файлы" in w, 600)
        rows.append(("Tab into the file list", at, sent, words))

        sent = now()
        key("ctrl+l")
        wait_spoken(log, sent, lambda w: "Путь" in w, 600)
        sent = now()
        key("shift+Tab", "shift+Tab")
        wait_spoken(log, sent, lambda w: "Результаты" in w, 600)
        time.sleep(1)
        sent = now()
        key("KP_Up")
        at, words = wait_spoken(log, sent, lambda w: True, 600)
        rows.append(("first flat-review key in the pane (KP_8)", at, sent, words))

        sent = now()
        key("ctrl+l")
        wait_spoken(log, sent, lambda w: "Путь" in w, 600)
        subprocess.run(["xdotool", "type", "--delay", "20", "/no/such/folder"], check=True, timeout=60)
        time.sleep(1)
        sent = now()
        key("Return")
        at, words = wait_spoken(log, sent, lambda w: "/no/such/folder" in w and "Error" in w, 600)
        rows.append(("a bad path + Enter: the error box's message", at, sent, words))
        key("Escape")
        time.sleep(1)
        focus_window()

        # «Готово»: a line for each file in the pane.
        client = atspi.Client(None, timeout=600)
        pane = pane_of(client.application("Tabulo"))
        key("ctrl+Return")
        deadline = time.monotonic() + 1200
        while pane.character_count() < count * len("file-0000000.txt\r\n") and time.monotonic() < deadline:
            time.sleep(0.5)
        with_orca = typing(pane)
        sent = now()
        key("KP_Up")
        at, words = wait_spoken(log, sent, lambda w: w.startswith("file-") or "x" in w, 600)
        rows.append((f"flat review (KP_8) at the end of a {count}-line pane", at, sent, words))
        orca.terminate()
        orca.wait(10)
        time.sleep(1)
        without_orca = typing(pane)
        rows.append((f"a typed key at the end of a {count}-line pane, with Orca", with_orca, None, None))
        rows.append((f"the same without Orca", without_orca, None, None))
    finally:
        for p in (app, orca):
            if p:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
    print(f"{count} files, Orca {subprocess.run(['orca', '--version'], capture_output=True, text=True).stdout.strip()}")
    for what, at, sent, words in rows:
        if sent is None:
            print(f"  {what:<55} {at:8.1f} ms a key")
            continue
        figure = f"{(at - sent) * 1000:8.0f} ms" if at is not None else "  nothing spoken"
        print(f"  {what:<55} {figure}   «{(words or '')[:50]}»")
    if os.environ.get("TABULO_ORCA_LOG"):
        shutil.copy(log, os.environ["TABULO_ORCA_LOG"])
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
