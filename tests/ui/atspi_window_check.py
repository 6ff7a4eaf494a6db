"""The window through AT-SPI, as a screen reader finds it.

Run by atspi_window_check.sh inside Xvfb and a private session bus. Makes a small
tree, starts the program with Qt's accessibility on, types the tree into the path
field and presses 扫描 through AT-SPI (twice), then checks: the window is a frame named by
its caption, the hidden version field is not there, every button has a
description, the result list is a list of items named by their paths with no
table headers or cells, the status panels announce the scan's end, and the path
field, its text and 扫描 keep their names ("文件路径", "扫描") with a path in the
field.
"""
import os
import signal
import subprocess
import sys
import time

EXIT_SKIP = 77


def fail(message):
    print("atspi check: FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def accessibility_bus_address():
    """The accessibility bus's address, starting it if needed; None when it cannot start."""
    try:
        reply = subprocess.run(
            ["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as error:
        print("atspi check: " + str(error), file=sys.stderr)
        return None
    if reply.returncode != 0 or not reply.stdout.strip():
        print("atspi check: " + reply.stderr.strip(), file=sys.stderr)
        return None
    return reply.stdout.strip()


def main():
    program, tree = sys.argv[1], sys.argv[2]
    if accessibility_bus_address() is None:
        print("atspi check: SKIPPED: the accessibility bus (org.a11y.Bus, at-spi-bus-launcher) "
              "cannot be started here", file=sys.stderr)
        return EXIT_SKIP

    import pyatspi
    from gi.repository import GLib

    empty = [os.path.join(tree, name) for name in ("a", "b c", "深/层")]
    for folder in empty:
        os.makedirs(folder)
    with open(os.path.join(tree, "file.txt"), "w") as f:
        f.write("content")
    expected_items = sorted(folder + "/" for folder in empty)

    panel_names = []

    def on_name_changed(event):
        if event.source is not None and event.source.getRoleName() == "label":
            panel_names.append(event.source.name)

    def pump(seconds):
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
    window = subprocess.Popen([program], env=env)
    try:
        frame = None
        deadline = time.monotonic() + 30
        while frame is None and time.monotonic() < deadline:
            pump(0.2)
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is None:
                    continue
                try:
                    if app.get_process_id() != window.pid:
                        continue
                except Exception:
                    continue
                for child in app:
                    if child is not None and child.name == "Dravelin1.01.20180313":
                        frame = child
        if frame is None:
            fail("the window did not appear on the accessibility bus")
        # Listened for only now: the registry that was asked first can die when it
        # cannot reach the display, and another one is started for the program;
        # a listener told to the first would hear nothing. The program learns of the
        # listener while the first scan runs, well before the second, which it is for.
        pyatspi.Registry.registerEventListener(on_name_changed, "object:property-change:accessible-name")
        if frame.getRoleName() != "frame":  # Qt makes a plain top-level widget a "filler"
            fail("the window's role is %r, not 'frame'" % frame.getRoleName())

        def descendants(node):
            for child in node:
                if child is None:
                    continue
                yield child
                if child.getRoleName() != "list":  # the list's items are checked below
                    yield from descendants(child)

        nodes = list(descendants(frame))
        for node in nodes:
            text = ""
            try:
                text = node.queryText().getText(0, -1)
            except NotImplementedError:
                pass
            if "1.01.20180313" in (node.name or "") or "1.01.20180313" in text:
                fail("the hidden version field is exposed as %s %r" % (node.getRoleName(), node.name))

        buttons = [node for node in nodes if node.getRoleName() == "push button"]
        if len(buttons) != 6:
            fail("expected 6 buttons, found %r" % [b.name for b in buttons])
        for button in buttons:
            if not button.description:
                fail("the button %r has no description" % button.name)

        fields = [node for node in nodes if node.getRoleName() in ("text", "entry")
                  and node.getState().contains(pyatspi.STATE_EDITABLE)
                  and node.parent is not None and node.parent.getRoleName() == "combo box"]
        if len(fields) != 1:
            fail("expected the path field's text inside its combo box, found %d" % len(fields))
        if not fields[0].queryEditableText().setTextContents(tree):
            fail("could not type into the path field")

        # Named without the space that ends its caption.
        scan = [b for b in buttons if b.name == "扫描"]
        if not scan:
            fail("no button named '扫描', only %r" % [b.name for b in buttons])
        action = scan[0].queryAction()
        if action.nActions < 1 or not action.doAction(0):
            fail("could not press 扫描")

        lists = [node for node in nodes if node.getRoleName() == "list" and node.name == "空文件夹"]
        if len(lists) != 1:
            fail("expected one list named 空文件夹, found %d" % len(lists))
        result_list = lists[0]
        deadline = time.monotonic() + 20
        while result_list.childCount < len(expected_items) and time.monotonic() < deadline:
            pump(0.2)
        pump(1.0)  # the end-of-scan events
        items = list(result_list)
        roles = sorted(set(item.getRoleName() for item in items))
        if roles != ["list item"]:
            fail("the list's children have the roles %r, not only 'list item'" % roles)
        names = sorted(item.name for item in items)
        if names != expected_items:
            fail("the list items are %r, not %r" % (names, expected_items))
        for node in descendants(frame):
            if node.getRoleName() in ("table", "table cell", "row header", "column header", "table row header",
                                      "table column header"):
                fail("found a %s %r in the window, in a %s %r" % (node.getRoleName(), node.name, node.parent.getRoleName(), node.parent.name))

        # The path is the value of the field, which keeps its name.
        path_field = fields[0].parent
        for node, what in ((path_field, "the path field"), (fields[0], "the path field's text")):
            if node.name != "文件路径":
                fail("%s is named %r with a path in it, not '文件路径'" % (what, node.name))
        if fields[0].queryText().getText(0, -1) != tree:
            fail("the path field's text is %r, not %r" % (fields[0].queryText().getText(0, -1), tree))

        # A second scan of the same tree ends with the texts already shown: only
        # the announcement at its end tells that it is over.
        count_text = "共找到%d个空文件夹" % len(expected_items)
        del panel_names[:]
        if not action.doAction(0):
            fail("could not press 扫描 again")
        # The bus may be slow on a busy machine: wait for the announcement, as for
        # the first scan's items, rather than a fixed while.
        deadline = time.monotonic() + 20
        while count_text not in panel_names and time.monotonic() < deadline:
            pump(0.2)
        if count_text not in panel_names:
            fail("the end of the scan was not announced: name changes %r" % panel_names[-6:])
        print("atspi check: passed: frame, %d buttons with descriptions, %d list items, end of scan announced, "
              "path field and 扫描 named" % (len(buttons), len(items)))
        return 0
    finally:
        window.send_signal(signal.SIGTERM)
        try:
            window.wait(timeout=10)
        except subprocess.TimeoutExpired:
            window.kill()


if __name__ == "__main__":
    sys.exit(main())
