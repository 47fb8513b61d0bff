# SPDX-License-Identifier: GPL-3.0-or-later
"""The program as a screen reader meets it on a real accessibility bus.

Run inside tests/atspi/session.sh: tst_atspi.py TABULO_EXECUTABLE, with
TABULO_PRINT_TEXTS naming tests/printtexts, which prints the program's
texts (their wording is texts/texts.h's, checked in tst_texts). Each call
to the program has a time limit, so that a crash or a hang fails its case
instead of holding the run; after one, the cases left fail at once.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import traceback

import atspi
from atspi import CallTimeout, ObjectGone, ProgramGone

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

T = dict(line.split("=", 1) for line in subprocess.run(
    [os.environ["TABULO_PRINT_TEXTS"]], check=True, capture_output=True, text=True).stdout.splitlines())
KEYS = {  # button name: the key a screen reader must learn for it
    T["goButton"]: "Ctrl+Return",
    T["saveButton"]: "Ctrl+S",
    T["clearButton"]: "Ctrl+Shift+Del",
    T["aboutName"]: "F1",
}
BOUNDARIES = [atspi.CHAR, atspi.WORD_START, atspi.WORD_END, atspi.SENTENCE_START,
              atspi.SENTENCE_END, atspi.LINE_START, atspi.LINE_END]
# Sorted as the list shows them; the last is beyond the BMP, where UTF-16
# offsets and character counts part.
FILES = ["alpha.txt", "beta.txt", "gamma.txt", "zz-\U0001F600.txt", "Документ.odt"]
LONG_PATH = "/" + "/".join(["d" * 200] * 100)  # 20,100 characters


class Events:
    """Screen-reader events from the program, as Orca registers for them."""

    def __init__(self, kinds):
        self.seen = []
        self.listener = Atspi.EventListener.new(self._heard)
        for kind in kinds:
            self.listener.register(kind)

    def _heard(self, event):
        try:
            self.seen.append((event.type, event.detail1, event.detail2, event.any_data,
                              event.source.get_role_name(), event.source.get_name(), event.source))
        except GLib.Error:
            self.seen.append((event.type, event.detail1, event.detail2, event.any_data, "", "", None))

    # Long enough for a loaded machine (CI runs every suite at once): a
    # match ends the wait at once, so only a missing event costs it.
    def wait(self, match, seconds=20.0):
        deadline = time.monotonic() + seconds
        context = GLib.MainContext.default()
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            for e in self.seen:
                if match(e):
                    return e
            time.sleep(0.02)
        raise AssertionError(f"no such event; heard {[(e[0], e[1], e[4], e[5]) for e in self.seen[-12:]]}")

    def clear(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass
        self.seen.clear()


class Program:
    def __init__(self, exe, folder):
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   LC_ALL="C.UTF-8")
        # In a sanitizer build: xkbcommon's strndup of the X server's keymap
        # names reads past what strict string checks allow, at every start.
        if "ASAN_OPTIONS" in env:
            env["ASAN_OPTIONS"] = ":".join(o for o in env["ASAN_OPTIONS"].split(":")
                                           if not o.startswith("strict_string_checks"))
        self.log = tempfile.TemporaryFile()
        self.folder = folder
        self.process = subprocess.Popen([exe, folder], env=env, stdout=self.log, stderr=self.log)
        self.client = atspi.Client(self.process, timeout=5.0)
        try:
            self.app = self.client.application("Tabulo")
        except AssertionError:
            self.show_log()
            raise
        self.window = self.wait_for(lambda: [w for w in self.app.children() if w.role_name() == "frame"
                                             or w.name().startswith("Tabulo")])[0]
        # No window manager: the window gets the keyboard by itself.
        subprocess.run(["xdotool", "search", "--sync", "--name", "^" + re.escape(T["mainWindowTitle"]) + "$",
                        "windowfocus", "--sync"],
                       check=True, timeout=20, stdout=subprocess.DEVNULL)

    def wait_for(self, find, seconds=10.0):
        """What find gives once it gives something, asked again while the
        objects it reads go from the bus under it (a window closing, a
        popup's items)."""
        deadline = time.monotonic() + seconds
        while True:
            gone = None
            try:
                found = find()
            except ObjectGone as e:
                found, gone = None, e
            if found:
                return found
            if time.monotonic() > deadline:
                raise AssertionError(f"not found in time{f' ({gone})' if gone else ''}")
            time.sleep(0.05)

    def named(self, name, root=None, role=None):
        return self.wait_for(lambda: (root or self.window).find(role=role, name=name))

    def pane(self):
        return self.wait_for(lambda: next((n for n in self.window.descendants()
                                           if n.name() == T["resultsName"] and atspi.TEXT in n.interfaces()), None))

    def log_text(self):
        fd = self.log.fileno()
        return os.pread(fd, os.fstat(fd).st_size, 0).decode(errors="replace")

    def show_log(self):
        self.log.seek(0)
        sys.stdout.write(self.log.read().decode(errors="replace")[-4000:])

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def utf16(text):
    """A length as Qt counts it."""
    return len(text.encode("utf-16-le")) // 2


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=10)


# The cases, in the order they run; each takes the program.

def window_is_frame(p):
    assert p.window.role_name() == "frame", p.window.role_name()
    assert p.window.name() == T["mainWindowTitle"], p.window.name()


def buttons_tell_their_keys(p):
    for name, key in KEYS.items():
        button = p.named(name, role="push button")
        binding = button.key_binding(0)
        assert binding == key, f"{name}: key binding {binding!r}, not {key!r}"
        assert key in button.description(), f"{name}: tooltip {button.description()!r}"


def pane_past_the_end(p):
    p.named(T["goButton"], role="push button").do_action(0)
    pane = p.pane()
    n = p.wait_for(lambda: pane.character_count())
    whole = pane.text(0, -1)
    assert utf16(whole) == n and whole.startswith("alpha.txt\r\n"), whole[:40]
    assert pane.text(n, n + 1) == ""
    assert pane.text(n - 1, n) == "\n"
    for start, end in [(n - 1, n), (n, n + 1), (n - 2, n + 5), (0, n)]:
        pane.range_extents(start, end)
    for offset in [n - 1, n, n + 1, n + 100]:
        pane.character_extents(offset)
        for boundary in BOUNDARIES:
            pane.text_at(offset, boundary)
            pane.text_before(offset, boundary)
            pane.text_after(offset, boundary)
        pane.attribute_run(offset)
    assert pane.text_at(n + 1, atspi.LINE_START)[0] == ""


def pane_characters_on_two_lines(p):
    pane = p.pane()
    x0, y0, w0, h0 = pane.character_extents(0)
    x1, y1, w1, h1 = pane.character_extents(1)
    second = len("alpha.txt\r\n")
    x2, y2, w2, h2 = pane.character_extents(second)
    assert w0 > 0 and h0 > 0 and w2 > 0, (w0, h0, w2)
    assert x1 >= x0 + w0 - 1 and y1 == y0, ((x0, y0, w0), (x1, y1))
    assert y2 >= y0 + h0 and x2 == x0, ((x0, y0, h0), (x2, y2))
    assert pane.range_extents(0, 1) != pane.range_extents(second, second + 1)
    for offset in [0, 1, second, second + 2]:
        x, y, w, h = pane.character_extents(offset)
        for px, py in [(x + w // 2, y + h // 2), (x + w - 1, y + h // 2), (x, y)]:
            assert pane.offset_at_point(px, py) == offset, (offset, px, py, pane.offset_at_point(px, py))
    assert pane.text_at(second + 1, atspi.LINE_START)[0] == "beta.txt\r\n"


def pane_caret_and_selection(p):
    pane = p.pane()
    assert pane.set_caret(3)
    p.wait_for(lambda: pane.caret() == 3)
    assert pane.set_selection(2, 15)
    p.wait_for(lambda: pane.selection(0) == (2, 15))
    assert pane.text(2, 15) == "pha.txt\r\nbeta"


def pane_tells_of_inserts(p, events):
    pane = p.pane()
    n = pane.character_count()
    events.clear()
    p.named(T["clearResults"], role="check box").do_action(0)  # off: the next run appends
    time.sleep(0.3)
    p.named(T["goButton"], role="push button").do_action(0)
    e = events.wait(lambda e: e[0].startswith("object:text-changed:insert") and e[5] == T["resultsName"])
    assert e[1] == n, f"inserted at {e[1]}, not at the end {n}"
    assert e[3].startswith("alpha.txt"), e[3][:40]
    assert e[2] == utf16(e[3]), (e[2], utf16(e[3]))


def pane_keeps_keys_the_reader_held(p):
    # The registry, which asks the screen reader of every key, stopped as a
    # reader stalls on a long walk: after 100 ms Qt's bridge hands the keys
    # it held back to the widget. The reader's own (the keypad's) must not
    # edit the pane; what the user typed does, and so do the keys after.
    pane = p.pane()
    pane.grab_focus()
    p.wait_for(lambda: atspi.FOCUSED in pane.states())
    n = pane.character_count()
    assert pane.set_caret(n)
    xdotool("key", "x")
    p.wait_for(lambda: pane.character_count() == n + 1)
    registry = p.client.pid_of("org.a11y.atspi.Registry")
    errors = p.log_text().count("keyEventError")
    os.kill(registry, signal.SIGSTOP)
    try:
        xdotool("key", "KP_Enter", "y")
        p.wait_for(lambda: p.log_text().count("keyEventError") > errors)
    finally:
        os.kill(registry, signal.SIGCONT)
    xdotool("key", "z")
    p.wait_for(lambda: pane.character_count() >= n + 3)
    assert pane.text(n, -1) == "xyz", repr(pane.text(n, -1))


def line_edits_answer_every_offset(p):
    path = p.named(T["pathName"], role="text")
    p.wait_for(lambda: path.character_count())
    for name in [T["pathName"], T["maskName"], T["cutListName"]]:
        edit = p.named(name, role="text")
        n = edit.character_count()
        text = edit.text(0, n)
        assert n > 0, name
        for offset in sorted({0, n // 2, n - 1, n}):
            for boundary in BOUNDARIES:
                piece, start, end = edit.text_at(offset, boundary)
                edit.text_before(offset, boundary)
                edit.text_after(offset, boundary)
                if start >= 0:
                    assert text[start:end] == piece, (name, offset, boundary, piece, start, end)
            run = edit.attribute_run(offset)
            if offset < n:
                assert run[1] <= offset < run[2] and run[2] == n, (name, offset, run)
        word, start, end = edit.text_at(n, atspi.WORD_START)
        assert end == n and word, (name, word, start, end)


def settle(events):
    """Takes in the events sent so far."""
    try:
        events.wait(lambda e: False, 0.3)
    except AssertionError:
        pass


def last_focus(events):
    """The object that has the focus once the events settle."""
    time.sleep(0.5)
    settle(events)
    focused = [e for e in events.seen if e[0].startswith("object:state-changed:focused") and e[1] == 1]
    assert focused, events.seen
    return focused[-1]


def entering_the_list_speaks_its_item(p, events):
    # Tab from the path field, as a user does: the focus ends on the list's
    # current item, after the list's own.
    xdotool("key", "ctrl+l")
    p.wait_for(lambda: atspi.FOCUSED in p.named(T["pathName"], role="text").states())
    events.clear()
    xdotool("key", "Tab")
    e = last_focus(events)
    assert e[4] == "list item" and e[5] == FILES[0], e
    # The first Down goes to the second file, not past the first.
    events.clear()
    xdotool("key", "Down")
    e = last_focus(events)
    assert e[4] == "list item" and e[5] == FILES[1], e


def typed_path_keeps_the_reader_there(p, events):
    # Enter applies the typed path: the tree and the list move to it, and
    # the reader stays in the path field rather than hearing them take a
    # focus they never had.
    path = p.named(T["pathName"], role="text")
    xdotool("key", "ctrl+l")
    p.wait_for(lambda: atspi.FOCUSED in path.states())
    path.set_text_contents(os.path.join(p.folder, "вложенная"))
    events.clear()
    xdotool("key", "Return")
    time.sleep(0.5)
    settle(events)
    focused = [e for e in events.seen if e[0].startswith("object:state-changed:focused") and e[1] == 1]
    assert not focused or focused[-1][5] == T["pathName"], [(e[4], e[5]) for e in focused]
    assert atspi.FOCUSED in path.states()


def tree_tells_expand_and_collapse(p, events):
    # On the test's folder, which holds a folder.
    path = p.named(T["pathName"], role="text")
    xdotool("key", "ctrl+l")
    p.wait_for(lambda: atspi.FOCUSED in path.states())
    path.set_text_contents(p.folder)
    xdotool("key", "Return")
    events.clear()
    xdotool("key", "shift+Tab")
    e = last_focus(events)
    assert e[4] in ("tree item", "table cell") and e[5] == os.path.basename(p.folder), e
    # Collapsed first where the typed path left it expanded.
    if e[6].get_state_set().contains(Atspi.StateType.EXPANDED):
        events.clear()
        xdotool("key", "Left")
        events.wait(lambda e: e[0] == "object:state-changed:expanded" and e[1] == 0)
    events.clear()
    xdotool("key", "Right")
    events.wait(lambda e: e[0] == "object:state-changed:expanded" and e[1] == 1)
    xdotool("key", "Left")
    events.wait(lambda e: e[0] == "object:state-changed:expanded" and e[1] == 0)


def shift_f10_opens_the_tree_menu(p, events):
    xdotool("key", "ctrl+l")
    p.wait_for(lambda: atspi.FOCUSED in p.named(T["pathName"], role="text").states())
    xdotool("key", "shift+Tab")
    p.wait_for(lambda: atspi.FOCUSED in p.named(T["foldersName"], role="tree").states())
    events.clear()
    # Popup menus are no children of the application: a screen reader
    # learns of one as its first item takes the focus, at once.
    xdotool("key", "shift+F10")
    e = events.wait(lambda e: e[0].startswith("object:state-changed:focused") and e[1] == 1
                    and e[4] == "menu item")
    assert e[5], e
    xdotool("key", "Escape")


def f2_names_the_rename_editor(p, events):
    # The editor's focus comes before its text and caret: told after them,
    # Orca takes the field as already spoken and never says its name.
    folder = os.path.basename(p.folder)
    name = T["renameEditor"].replace("%1", folder)
    xdotool("key", "ctrl+l")
    p.wait_for(lambda: atspi.FOCUSED in p.named(T["pathName"], role="text").states())
    xdotool("key", "shift+Tab")
    p.wait_for(lambda: atspi.FOCUSED in p.named(T["foldersName"], role="tree").states())
    events.clear()
    xdotool("key", "F2")
    try:
        focus = events.wait(lambda e: e[0].startswith("object:state-changed:focused") and e[1] == 1
                            and e[4] == "text", 20)
        assert focus[5] == name, focus
        before = events.seen[:events.seen.index(focus)]
        assert not [e for e in before if e[5] == name], before
        events.wait(lambda e: e[0].startswith("object:text-changed:insert") and e[5] == name
                    and e[3] == folder, 20)
    finally:
        xdotool("key", "Escape")
    p.wait_for(lambda: atspi.FOCUSED in p.named(T["foldersName"], role="tree").states())


def about_links_are_links(p):
    p.named(T["aboutName"], role="push button").do_action(0)
    about = p.wait_for(lambda: next((w for w in p.app.children()
                                     if w.name() == T["aboutTitle"] and atspi.SHOWING in w.states()), None))
    links = p.wait_for(lambda: [n for n in about.descendants() if n.role_name() == "link"])
    assert len(links) == 3, links
    for link in links:
        assert [a[0] for a in link.actions()][0] == "Press", link.actions()
        assert atspi.FOCUSABLE in link.states(), link
    # Orca reads a dialog's labels of three words or more: the author line
    # and the P.S. too.
    names = p.wait_for(lambda: [n.name() for n in about.descendants() if n.role_name() == "label"])
    assert T["aboutAuthorSpoken"].replace("%1", "Ferlanda") in names, names
    assert any(n.startswith(T["aboutPs"] + " ") and len(n.split()) >= 3 for n in names), names
    p.named(T["closeButton"], root=about, role="push button").do_action(0)
    p.wait_for(lambda: atspi.SHOWING not in about.states())


def error_box_fits_and_reads_exactly(p):
    path = p.named(T["pathName"], role="text")
    path.set_text_contents(LONG_PATH)
    p.named(T["applyPathName"], role="push button").do_action(0)
    box = p.wait_for(lambda: next((w for w in p.app.children() if w.role_name().startswith("alert")), None))
    x, y, w, h = box.extents()
    assert h <= 1024 and y >= 0, (x, y, w, h)
    message = T["errorSettingPath"].replace("%1", LONG_PATH)  # '"' takes no full stop
    texts = p.wait_for(lambda: [n for n in box.descendants() if atspi.TEXT in n.interfaces()])
    assert any(t.text(0, -1) == message for t in texts), [t.text(0, -1)[-40:] for t in texts]
    assert any(t.role_name() == "label" and t.name() == message for t in texts)
    ok = p.wait_for(lambda: next((n for n in box.descendants() if n.role_name() == "push button"), None))
    bx, by, bw, bh = ok.extents()
    assert by + bh <= 1024, (bx, by, bw, bh)
    ok.do_action(0)
    p.wait_for(lambda: not any(w.role_name().startswith("alert") and atspi.SHOWING in w.states() for w in p.app.children()))


BIG = 100_000  # files in the big folder


def big_list_answers_at_once(exe):
    # A folder of 100,000 files: entering the list, the questions a screen
    # reader asks (the count, the current item, the selection, the rows it
    # speaks) each answer within 50 ms, and nothing walks the rows: the
    # program answers a few hundred calls, not one per row. (Orca 43 walks a
    # list role's every child to count them and find the focused one, and
    # its flat review every child of a table.)
    scratch = tempfile.TemporaryDirectory(prefix="tabulo-atspi-big-")
    for i in range(BIG):
        open(os.path.join(scratch.name, f"f{i:06}.txt"), "wb").close()
    p = Program(exe, scratch.name)
    try:
        events = Events(["object:state-changed:focused"])
        files = p.named(T["filesName"])
        p.wait_for(lambda: files.rows() == BIG, 60)
        # Laid out: its first row on screen, before a reader is timed on it
        # (on a loaded machine the layout can come after the rows).
        p.wait_for(lambda: atspi.SHOWING in files.cell_at(0, 0).states(), 60)
        counter = atspi.CallCounter(files.bus_name)
        xdotool("key", "ctrl+l")
        p.wait_for(lambda: atspi.FOCUSED in p.named(T["pathName"], role="text").states())
        events.clear()
        xdotool("key", "Tab")
        e = last_focus(events)
        assert e[4] == "list item" and e[5] == "f000000.txt", e
        slow = {}

        def timed(what, ask):
            start = time.monotonic()
            answer = ask()
            took = time.monotonic() - start
            if took > 0.05:
                slow[what] = took
            return answer

        assert atspi.MANAGES_DESCENDANTS in timed("state", files.states)
        assert timed("role", files.role_name) == "table"
        # Its children are the rows on screen; its rows are all of them.
        children = timed("children", files.child_count)
        assert 0 < children < 100, (children, files.extents(), [files.child_at(i).name() for i in range(min(children, 3))])
        assert timed("rows", files.rows) == BIG and timed("columns", files.columns) == 1
        assert timed("selection", files.selected_rows) in ([], [0])
        current = timed("current", lambda: files.cell_at(0, 0))
        assert atspi.FOCUSED in timed("current's state", current.states)
        assert timed("current's place", current.index_in_parent) == 0
        assert timed("current's name", current.name) == "f000000.txt"
        assert timed("first child", lambda: files.child_at(0)) == current
        last = timed("last row", lambda: files.cell_at(BIG - 1, 0))
        assert timed("last row's name", last.name) == f"f{BIG - 1:06}.txt"
        assert atspi.FOCUSED not in last.states() and atspi.SHOWING not in last.states()
        # The path field takes the focus back: no row is focused then.
        xdotool("key", "ctrl+l")
        p.wait_for(lambda: atspi.FOCUSED in p.named(T["pathName"], role="text").states())
        assert atspi.FOCUSED not in current.states()
        assert not slow, slow
        settle(events)
        assert counter.count < 500, (counter.count, counter.members)
        counter.close()
    finally:
        p.stop()
        scratch.cleanup()


CASES = [
    (window_is_frame, False),
    (buttons_tell_their_keys, False),
    (pane_past_the_end, False),
    (pane_characters_on_two_lines, False),
    (pane_caret_and_selection, False),
    (pane_tells_of_inserts, True),
    (pane_keeps_keys_the_reader_held, False),
    (line_edits_answer_every_offset, False),
    (entering_the_list_speaks_its_item, True),
    (typed_path_keeps_the_reader_there, True),
    (tree_tells_expand_and_collapse, True),
    (shift_f10_opens_the_tree_menu, True),
    (f2_names_the_rename_editor, True),
    (about_links_are_links, False),
    (error_box_fits_and_reads_exactly, False),
]


def main():
    exe = sys.argv[1]
    only = set(sys.argv[2:])
    Atspi.init()
    scratch = tempfile.TemporaryDirectory(prefix="tabulo-atspi-")
    folder = scratch.name
    for name in FILES:
        with open(os.path.join(folder, name), "w") as f:
            f.write("x\n")
    os.mkdir(os.path.join(folder, "вложенная"))
    p = Program(exe, folder)
    events = Events(["object:text-changed", "object:state-changed:focused",
                     "object:state-changed:expanded", "object:text-caret-moved",
                     "object:text-selection-changed"])
    passed, failed = 0, 0
    broken = None
    try:
        for case, wants_events in CASES:
            if only and case.__name__ not in only:
                continue
            try:
                if broken:
                    raise AssertionError(f"not run: {broken}")
                case(p, events) if wants_events else case(p)
                print(f"PASS   : {case.__name__}")
                passed += 1
            except (CallTimeout, ProgramGone) as e:
                broken = str(e)
                print(f"FAIL!  : {case.__name__}: {e}")
                failed += 1
            except Exception as e:  # noqa: BLE001 - every fault is a failed case
                print(f"FAIL!  : {case.__name__}: {e!r}")
                traceback.print_exc(limit=3)
                failed += 1
    finally:
        p.stop()
        if failed:
            p.show_log()
        scratch.cleanup()
    if not only or big_list_answers_at_once.__name__ in only:
        try:
            big_list_answers_at_once(exe)
            print(f"PASS   : {big_list_answers_at_once.__name__}")
            passed += 1
        except Exception as e:  # noqa: BLE001 - every fault is a failed case
            print(f"FAIL!  : {big_list_answers_at_once.__name__}: {e!r}")
            traceback.print_exc(limit=3)
            failed += 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
