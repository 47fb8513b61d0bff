# SPDX-License-Identifier: GPL-3.0-or-later
"""A small AT-SPI client over the accessibility bus, every call with a time
limit: a program that hangs on a call fails it with CallTimeout, one that
dies with ProgramGone, instead of the test waiting for ever.
"""

import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ACCESSIBLE = "org.a11y.atspi.Accessible"
TEXT = "org.a11y.atspi.Text"
TABLE = "org.a11y.atspi.Table"
ACTION = "org.a11y.atspi.Action"
COMPONENT = "org.a11y.atspi.Component"
EDITABLE = "org.a11y.atspi.EditableText"

# AtspiTextBoundaryType
CHAR, WORD_START, WORD_END, SENTENCE_START, SENTENCE_END, LINE_START, LINE_END = range(7)
# AtspiStateType
EXPANDABLE, EXPANDED, FOCUSABLE, FOCUSED, SHOWING, MANAGES_DESCENDANTS = 9, 10, 11, 12, 25, 31
# AtspiCoordType
SCREEN, WINDOW = 0, 1

class CallTimeout(AssertionError):
    pass


class ProgramGone(AssertionError):
    pass


class ObjectGone(AssertionError):
    """The object asked about has gone from the bus (a window closed, a row
    scrolled away) between the question that named it and this one."""


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                              None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 5000, None)
    address = reply.unpack()[0]
    return Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


class Node:
    """One accessible object: a bus name and an object path."""

    def __init__(self, client, name, path):
        self.client, self.bus_name, self.path = client, name, path

    def __repr__(self):
        return f"<{self.role_name()} {self.name()!r} {self.path}>"

    def __eq__(self, other):
        return isinstance(other, Node) and (self.bus_name, self.path) == (other.bus_name, other.path)

    def __hash__(self):
        return hash((self.bus_name, self.path))

    def call(self, interface, method, signature=None, *args, timeout=None):
        return self.client.call(self.bus_name, self.path, interface, method, signature, args, timeout)

    def prop(self, interface, name):
        return self.call("org.freedesktop.DBus.Properties", "Get", "(ss)", interface, name)[0]

    # Accessible
    def name(self):
        return self.prop(ACCESSIBLE, "Name")

    def description(self):
        return self.prop(ACCESSIBLE, "Description")

    def role_name(self):
        return self.call(ACCESSIBLE, "GetRoleName")[0]

    def children(self):
        return [Node(self.client, n, p) for n, p in self.call(ACCESSIBLE, "GetChildren")[0]]

    def parent(self):
        n, p = self.prop(ACCESSIBLE, "Parent")
        return Node(self.client, n, p)

    def interfaces(self):
        return self.call(ACCESSIBLE, "GetInterfaces")[0]

    def states(self):
        words = self.call(ACCESSIBLE, "GetState")[0]
        bits = set()
        for i, word in enumerate(words):
            for b in range(32):
                if word & (1 << b):
                    bits.add(i * 32 + b)
        return bits

    # Text
    def character_count(self):
        return self.prop(TEXT, "CharacterCount")

    def caret(self):
        return self.prop(TEXT, "CaretOffset")

    def text(self, start, end):
        return self.call(TEXT, "GetText", "(ii)", start, end)[0]

    def text_at(self, offset, boundary):
        return self.call(TEXT, "GetTextAtOffset", "(iu)", offset, boundary)

    def text_before(self, offset, boundary):
        return self.call(TEXT, "GetTextBeforeOffset", "(iu)", offset, boundary)

    def text_after(self, offset, boundary):
        return self.call(TEXT, "GetTextAfterOffset", "(iu)", offset, boundary)

    def range_extents(self, start, end, coords=SCREEN):
        return self.call(TEXT, "GetRangeExtents", "(iiu)", start, end, coords)

    def character_extents(self, offset, coords=SCREEN):
        return self.call(TEXT, "GetCharacterExtents", "(iu)", offset, coords)

    def offset_at_point(self, x, y, coords=SCREEN):
        return self.call(TEXT, "GetOffsetAtPoint", "(iiu)", x, y, coords)[0]

    def attribute_run(self, offset):
        return self.call(TEXT, "GetAttributeRun", "(ib)", offset, False)

    def selection(self, index=0):
        return self.call(TEXT, "GetSelection", "(i)", index)

    def set_selection(self, start, end):
        return self.call(TEXT, "SetSelection", "(iii)", 0, start, end)[0]

    def set_caret(self, offset):
        return self.call(TEXT, "SetCaretOffset", "(i)", offset)[0]

    # Editable text
    def set_text_contents(self, text):
        return self.call(EDITABLE, "SetTextContents", "(s)", text)[0]

    # Action
    def actions(self):
        return self.call(ACTION, "GetActions")[0]

    def do_action(self, index):
        return self.call(ACTION, "DoAction", "(i)", index)[0]

    def key_binding(self, index):
        return self.call(ACTION, "GetKeyBinding", "(i)", index)[0]

    # Component
    def extents(self, coords=SCREEN):
        return self.call(COMPONENT, "GetExtents", "(u)", coords)[0]

    def grab_focus(self):
        return self.call(COMPONENT, "GrabFocus")[0]

    def child_count(self):
        return self.prop(ACCESSIBLE, "ChildCount")

    def child_at(self, index):
        n, p = self.call(ACCESSIBLE, "GetChildAtIndex", "(i)", index)[0]
        return Node(self.client, n, p)

    def index_in_parent(self):
        return self.call(ACCESSIBLE, "GetIndexInParent")[0]

    # Table
    def rows(self):
        return self.prop(TABLE, "NRows")

    def columns(self):
        return self.prop(TABLE, "NColumns")

    def selected_rows(self):
        return self.call(TABLE, "GetSelectedRows")[0]

    def cell_at(self, row, column):
        n, p = self.call(TABLE, "GetAccessibleAt", "(ii)", row, column)[0]
        return Node(self.client, n, p)

    # Walking: as a screen reader walks, never into the rows of an object
    # that manages its descendants (a list of a million names).
    def descendants(self, limit=5000):
        seen, todo, out = set(), [self], []
        while todo and len(out) < limit:
            node = todo.pop(0)
            try:
                if node is not self and MANAGES_DESCENDANTS in node.states():
                    continue
                children = node.children()
            except ObjectGone:
                continue
            for child in children:
                if child in seen:
                    continue
                seen.add(child)
                out.append(child)
                todo.append(child)
        return out

    def find(self, role=None, name=None, limit=5000):
        for node in self.descendants(limit):
            try:
                if (role is None or node.role_name() == role) and (name is None or node.name() == name):
                    return node
            except ObjectGone:
                continue
        return None


class Client:
    def __init__(self, process=None, timeout=5.0):
        self.process = process
        self.timeout = timeout
        self.bus = accessibility_bus()


    def call(self, bus_name, path, interface, method, signature, args, timeout=None):
        limit = self.timeout if timeout is None else timeout
        params = GLib.Variant(signature, tuple(args)) if signature else None
        try:
            reply = self.bus.call_sync(bus_name, path, interface, method, params, None,
                                       Gio.DBusCallFlags.NONE, int(limit * 1000), None)
        except GLib.Error as e:
            self.check_alive(f"{interface}.{method}{tuple(args)}")
            if "UnknownObject" in e.message or "No such object path" in e.message:
                raise ObjectGone(f"{interface}.{method}{tuple(args)} on {path}: {e.message}") from None
            if "Timeout" in e.message or e.matches(Gio.io_error_quark(), Gio.IOErrorEnum.TIMED_OUT):
                raise CallTimeout(f"{interface}.{method}{tuple(args)} gave no answer in {limit} s") from None
            raise
        self.check_alive(f"{interface}.{method}{tuple(args)}")
        return reply.unpack()

    def check_alive(self, what):
        if self.process is not None and self.process.poll() is not None:
            raise ProgramGone(f"the program ended (status {self.process.returncode}) on {what}")

    def pid_of(self, bus_name):
        """The process behind a name on the accessibility bus."""
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", "(s)", (bus_name,))[0]

    def registry(self):
        return Node(self, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")

    def application(self, name, wait=20.0):
        deadline = time.monotonic() + wait
        while time.monotonic() < deadline:
            self.check_alive("start-up")
            for app in self.registry().children():
                try:
                    if app.name() == name:
                        return app
                except GLib.Error:
                    continue
            time.sleep(0.1)
        raise AssertionError(f"no application named {name!r} on the accessibility bus")


class CallCounter:
    """Counts the calls made to one bus name, as a monitor of the bus sees
    them: what a program had to answer, from anyone."""

    def __init__(self, bus_name):
        self.count = 0
        self.members = {}
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                    GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
        self.bus = Gio.DBusConnection.new_for_address_sync(
            address,
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
            None, None)
        self.bus.add_filter(self._seen)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
                           "BecomeMonitor",
                           GLib.Variant("(asu)", ([f"type='method_call',destination='{bus_name}'"], 0)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)

    def _seen(self, connection, message, incoming):
        if incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL:
            self.count += 1
            key = f"{message.get_interface()}.{message.get_member()}"
            self.members[key] = self.members.get(key, 0) + 1
            return None  # not ours to answer
        return message

    def close(self):
        self.bus.close_sync(None)
