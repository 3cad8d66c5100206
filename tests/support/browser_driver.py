#!/usr/bin/python3
# browser_driver.py - drives a headless Chromium through its DevTools protocol for end-to-end
# tests and figures, as one line-protocol child process.
#
#     browser_driver.py [--chromium PATH] [--window WIDTHxHEIGHT]
#
# Starts Chromium with a user-data folder of its own (removed at the end), opens one tab and
# then reads commands from standard input, one a line, answering each with one line on
# standard output: "ok" and the result, or "error" and why. Commands:
#
#     open URL           loads URL in the tab and waits for its load event
#     eval EXPRESSION    the JSON of the expression's value (promises are awaited)
#     key KEY            presses and releases KEY: a character, a DOM key name ("Enter",
#                        "F1", "ArrowUp"...), or modifiers joined with "+" ("Alt+Enter")
#     keydown KEY        presses KEY (held until keyup), with the modifiers named
#     keyup KEY          releases KEY
#     type TEXT          presses and releases each character of the rest of the line
#     layout NAME        the keyboard the keys are typed on: "us" (the default) or "fr" (AZERTY:
#                        the letters a, q, z, w and m are on other keys than on a US keyboard)
#     click X Y          a left click at CSS pixel (X, Y) of the tab
#     shot FILE          a PNG of the canvas #screen's bounding rect, exactly its device
#                        pixels; the result is "WIDTH HEIGHT" of the picture
#     resize W H [R]     the page's window becomes W x H CSS pixels at R device pixels each
#                        (default 1), as a user resizing it or moving it to another screen
#     hide / show        another tab comes to the front / this tab comes back
#     blur / focus       the tab loses / takes the keyboard focus (the window's blur and
#                        focus events)
#     echo ROW COL KEY   presses KEY and gives the milliseconds from the page's keydown event
#                        to the first animation frame after it in which the canvas holds a
#                        pixel that is not black in the 8 x 16 cell at ROW, COL (from 1) of
#                        its 640 x 480 frame (the canvas may hold the frame at any scale),
#                        then from the keydown to the page's wake-up by the publication of
#                        the frame it drew last, and to that draw
#     pids               the process ids of the browser and every process it started
#     quit               closes the browser
#
# Only Python's own modules and Debian's python3-websocket: run by /usr/bin/python3 (the
# interpreter Debian's modules are installed for).
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import websocket

START_SECONDS = 60  # a loaded machine may take long to start a browser
COMMAND_SECONDS = 60

# DOM key names with their physical key, typed text and Windows virtual key code: what a real
# keyboard's events carry.
NAMED_KEYS = {
    "Enter": ("Enter", "\r", 13),
    "Escape": ("Escape", "", 27),
    "Backspace": ("Backspace", "", 8),
    "Tab": ("Tab", "", 9),
    " ": ("Space", " ", 32),
    "Space": ("Space", " ", 32),
    "ArrowUp": ("ArrowUp", "", 38),
    "ArrowDown": ("ArrowDown", "", 40),
    "ArrowLeft": ("ArrowLeft", "", 37),
    "ArrowRight": ("ArrowRight", "", 39),
    "Home": ("Home", "", 36),
    "End": ("End", "", 35),
    "PageUp": ("PageUp", "", 33),
    "PageDown": ("PageDown", "", 34),
    "Insert": ("Insert", "", 45),
    "Delete": ("Delete", "", 46),
    "Pause": ("Pause", "", 19),
    "Alt": ("AltLeft", "", 18),
    "Control": ("ControlLeft", "", 17),
    "Shift": ("ShiftLeft", "", 16),
    "CapsLock": ("CapsLock", "", 20),
    "NumLock": ("NumLock", "", 144),
}
for number in range(1, 13):
    NAMED_KEYS["F%d" % number] = ("F%d" % number, "", 111 + number)

# The DevTools protocol's modifier bits.
MODIFIER_BITS = {"Alt": 1, "Control": 2, "Meta": 4, "Shift": 8}

# Shifted US-layout characters and the key they are on.
SHIFTED = dict(zip('!@#$%^&*()_+{}|:"<>?~', "1234567890-=[]\\;',./`"))
PUNCTUATION_CODES = {
    "-": ("Minus", 189), "=": ("Equal", 187), "[": ("BracketLeft", 219),
    "]": ("BracketRight", 221), "\\": ("Backslash", 220), ";": ("Semicolon", 186),
    "'": ("Quote", 222), ",": ("Comma", 188), ".": ("Period", 190), "/": ("Slash", 191),
    "`": ("Backquote", 192),
}


# Where the French AZERTY keyboard has a letter that the US keyboard has elsewhere: the letter's
# physical key (its code) as a US keyboard names it.
AZERTY_PLACES = {"a": "q", "q": "a", "z": "w", "w": "z", "m": ";"}
layout = "us"


def key_fields(name):
    """(key, code, text, virtual key, shift needed) of one key name or character, on the
    keyboard layout chosen."""
    fields = us_key_fields(name)
    place = AZERTY_PLACES.get(name.lower()) if layout == "fr" else None
    if place is None:
        return fields
    key, _, text, _, shift = fields
    code = us_key_fields(place)[1]
    # Windows names the key by the letter it types (VK_A for AZERTY's A key).
    return key, code, text, fields[3], shift


def us_key_fields(name):
    """(key, code, text, virtual key, shift needed) on a US keyboard."""
    if name in NAMED_KEYS:
        code, text, vk = NAMED_KEYS[name]
        return (" " if name == "Space" else name), code, text, vk, False
    if len(name) != 1:
        raise ValueError("unknown key " + name)
    shift = name.isupper() or name in SHIFTED
    base = SHIFTED.get(name, name.lower())
    if base.isalpha():
        return name, "Key" + base.upper(), name, ord(base.upper()), shift
    if base.isdigit():
        return name, "Digit" + base, name, ord(base), shift
    if base in PUNCTUATION_CODES:
        code, vk = PUNCTUATION_CODES[base]
        return name, code, name, vk, shift
    raise ValueError("unknown key " + name)


class Browser:
    """One headless Chromium and the DevTools session of its one tab."""

    def __init__(self, chromium, window):
        self.folder = tempfile.mkdtemp(prefix="hd-browser-")
        arguments = [
            chromium, "--headless=new", "--enable-unsafe-swiftshader",
            "--remote-debugging-port=0", "--user-data-dir=" + self.folder,
            "--window-size=" + window.replace("x", ","), "--no-first-run",
            "--no-default-browser-check", "--disable-extensions", "--mute-audio",
            "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--password-store=basic", "--use-mock-keychain",
            "--force-device-scale-factor=1", "about:blank",
        ]
        if os.geteuid() == 0:
            arguments.insert(1, "--no-sandbox")  # Chromium's sandbox refuses root
        self.log = open(os.path.join(self.folder, "chromium.log"), "wb")
        self.process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log,
                                        start_new_session=True)
        self.next_id = 0
        self.events = []
        self.socket = websocket.create_connection(self._browser_url(), timeout=COMMAND_SECONDS,
                                                  suppress_origin=True)
        self.tab = self._first_tab()
        self.session = self.call("Target.attachToTarget", targetId=self.tab,
                                 flatten=True)["sessionId"]
        self.other_tab = None
        for domain in ("Page", "Runtime"):
            self.call(domain + ".enable", session=self.session)
        # A headless tab has no window with the system's focus: the emulated one makes it
        # behave as the focused window of a desktop, which loses it to another frame.
        self.call("Emulation.setFocusEmulationEnabled", session=self.session, enabled=True)
        # The page gets the whole window (headless Chromium takes room for a desktop's tool bars
        # off it), at one device pixel per CSS pixel.
        width, height = (int(n) for n in window.split("x"))
        self.resize(width, height)
        self.held = 0  # the modifier bits of the keys held down

    def _browser_url(self):
        """The browser's DevTools address, from the file it writes once it listens."""
        port_file = os.path.join(self.folder, "DevToolsActivePort")
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("chromium ended with %d" % self.process.returncode)
            try:
                with open(port_file) as f:
                    lines = f.read().split("\n")
                if len(lines) >= 2 and lines[1]:
                    return "ws://127.0.0.1:%s%s" % (lines[0], lines[1])
            except FileNotFoundError:
                pass
            time.sleep(0.02)
        raise RuntimeError("chromium gave no DevTools port")

    def _first_tab(self):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            pages = [t for t in self.call("Target.getTargets")["targetInfos"]
                     if t["type"] == "page"]
            if pages:
                return pages[0]["targetId"]
            time.sleep(0.02)
        raise RuntimeError("chromium opened no tab")

    def call(self, method, session=None, **params):
        """Sends one protocol command and returns its result; events arriving meanwhile are
        kept for wait_event."""
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session is not None:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})
            if "method" in reply:
                self.events.append(reply)

    def wait_event(self, method, seconds):
        """Waits for an event of this tab's session named method; True when it came."""
        deadline = time.monotonic() + seconds
        while True:
            for i, event in enumerate(self.events):
                if event["method"] == method and event.get("sessionId") == self.session:
                    del self.events[i]
                    return True
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            self.socket.settimeout(left)
            try:
                self.events.append(json.loads(self.socket.recv()))
            except websocket.WebSocketTimeoutException:
                return False
            finally:
                self.socket.settimeout(COMMAND_SECONDS)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", session=self.session, expression=expression,
                           returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError(result["exceptionDetails"].get("text", "exception"))
        return result["result"].get("value")

    def open(self, url):
        self.events = []
        self.call("Page.navigate", session=self.session, url=url)
        if not self.wait_event("Page.loadEventFired", COMMAND_SECONDS):
            raise RuntimeError("no load event")

    def key_event(self, kind, key, code, text, vk, modifiers):
        params = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": vk,
                  "nativeVirtualKeyCode": vk, "modifiers": modifiers}
        if text and kind == "keyDown":
            params["text"] = text
            params["unmodifiedText"] = text
        elif kind == "keyDown":
            params["type"] = "rawKeyDown"  # a key that types nothing
        self.call("Input.dispatchKeyEvent", session=self.session, **params)

    def key(self, chord, down=True, up=True):
        parts = chord.split("+") if len(chord) > 1 else [chord]
        modifiers, name = parts[:-1], parts[-1]
        key, code, text, vk, shift = key_fields(name)
        if shift and "Shift" not in modifiers:
            modifiers.append("Shift")
        for modifier in modifiers:  # each modifier key goes down first, as a hand presses
            if down and not self.held & MODIFIER_BITS[modifier]:
                self.held |= MODIFIER_BITS[modifier]
                m_key, m_code, _, m_vk, _ = key_fields(modifier)
                self.key_event("keyDown", m_key, m_code, "", m_vk, self.held)
        if name in MODIFIER_BITS:
            bit = MODIFIER_BITS[name]
            if down:
                self.held |= bit
                self.key_event("keyDown", key, code, "", vk, self.held)
            if up:
                self.held &= ~bit
                self.key_event("keyUp", key, code, "", vk, self.held)
            return
        # A key typed with Alt or Control held types no text.
        typed = text if not self.held & (MODIFIER_BITS["Alt"] | MODIFIER_BITS["Control"]) else ""
        if down:
            self.key_event("keyDown", key, code, typed, vk, self.held)
        if up:
            self.key_event("keyUp", key, code, "", vk, self.held)
            for modifier in reversed(modifiers):
                if self.held & MODIFIER_BITS[modifier]:
                    self.held &= ~MODIFIER_BITS[modifier]
                    m_key, m_code, _, m_vk, _ = key_fields(modifier)
                    self.key_event("keyUp", m_key, m_code, "", m_vk, self.held)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", session=self.session, type=kind, x=x, y=y,
                      button="left", clickCount=1)

    def shot(self, path):
        rect = self.evaluate(
            "(() => { const r = document.getElementById('screen').getBoundingClientRect();"
            " return [r.left, r.top, r.width, r.height]; })()")
        x, y, width, height = rect
        picture = self.call("Page.captureScreenshot", session=self.session, format="png",
                            clip={"x": x, "y": y, "width": width, "height": height, "scale": 1},
                            fromSurface=True)
        data = base64.b64decode(picture["data"])
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
        # The PNG header's width and height.
        return "%d %d" % (int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big"))

    def resize(self, width, height, ratio=1.0):
        self.call("Emulation.setDeviceMetricsOverride", session=self.session, width=width,
                  height=height, deviceScaleFactor=ratio, mobile=False)

    def hide(self):
        # The emulated focus also keeps the tab visible: it goes while another tab is in front.
        self.call("Emulation.setFocusEmulationEnabled", session=self.session, enabled=False)
        if self.other_tab is None:
            self.other_tab = self.call("Target.createTarget", url="about:blank",
                                       background=False)["targetId"]
        self.call("Target.activateTarget", targetId=self.other_tab)

    def show(self):
        self.call("Target.activateTarget", targetId=self.tab)
        self.call("Emulation.setFocusEmulationEnabled", session=self.session, enabled=True)

    def focus(self, on):
        # Another frame takes the focus as another window would: the page gets the browser's
        # own blur, and the keys typed meanwhile go to that frame. Taking it away and focusing
        # the window gives the page its focus event.
        if on:
            self.evaluate("(() => { const f = document.getElementById('hd-away');"
                          " if (f) f.remove(); window.focus(); return true; })()")
        else:
            self.evaluate("(() => { const f = document.createElement('iframe'); f.id = 'hd-away';"
                          " f.style = 'position:fixed;left:-100px;top:0;width:1px;height:1px;border:0';"
                          " document.body.appendChild(f); f.contentWindow.focus();"
                          " return true; })()")

    def echo(self, row, column, key):
        # The watch runs in the page, after each animation frame's callbacks (a task queued
        # from one runs once they all ran): the page draws the canvas in its own callback,
        # which may come after the watch's, and the frame the browser then shows holds it.
        watch = self.call("Runtime.evaluate", session=self.session, expression="""
            new Promise(resolve => {
              let pressed = null;
              addEventListener('keydown', () => { pressed = performance.now(); },
                                {once: true, capture: true});
              const canvas = document.getElementById('screen');
              const look = () => {
                if (pressed !== null) {
                  const scale = canvas.width / 640;
                  const pixels = canvas.getContext('2d').getImageData(
                      %d * 8 * scale, %d * 16 * scale, 8 * scale, 16 * scale).data;
                  for (let i = 0; i < pixels.length; i += 4) {
                    if (pixels[i] || pixels[i + 1] || pixels[i + 2]) {
                      const shown = performance.now() - pressed;
                      const drawn = window.hallwayDash.drawn;
                      return resolve([shown, drawn.wokenAt - pressed, drawn.at - pressed]);
                    }
                  }
                }
                requestAnimationFrame(() => setTimeout(look, 0));
              };
              requestAnimationFrame(() => setTimeout(look, 0));
            })""" % (column - 1, row - 1))["result"]
        self.key(key)
        result = self.call("Runtime.awaitPromise", session=self.session,
                           promiseObjectId=watch["objectId"], returnByValue=True)
        return " ".join("%.2f" % ms for ms in result["result"]["value"])

    def pids(self):
        """The browser's process and every process below it."""
        found = [self.process.pid]
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        stat = f.read()
                    parent = int(stat[stat.rfind(")") + 2:].split()[1])
                    children.setdefault(parent, []).append(int(entry))
                except (OSError, ValueError, IndexError):
                    pass
        for pid in found:
            found.extend(children.get(pid, []))
        return " ".join(str(p) for p in found)

    def close(self):
        try:
            self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def run(browser, line):
    command, _, rest = line.partition(" ")
    if command == "open":
        browser.open(rest)
        return ""
    if command == "eval":
        return json.dumps(browser.evaluate(rest))
    if command in ("key", "keydown", "keyup"):
        browser.key(rest, down=command != "keyup", up=command != "keydown")
        return ""
    if command == "layout":
        global layout
        if rest not in ("us", "fr"):
            raise ValueError("unknown layout " + rest)
        layout = rest
        return ""
    if command == "type":
        for c in rest:
            browser.key(c)
        return ""
    if command == "click":
        x, y = rest.split()
        browser.click(float(x), float(y))
        return ""
    if command == "shot":
        return browser.shot(rest)
    if command == "resize":
        sizes = rest.split()
        browser.resize(int(sizes[0]), int(sizes[1]), float(sizes[2]) if len(sizes) > 2 else 1.0)
        return ""
    if command == "hide":
        browser.hide()
        return ""
    if command == "show":
        browser.show()
        return ""
    if command in ("blur", "focus"):
        browser.focus(command == "focus")
        return ""
    if command == "echo":
        row, column, key = rest.split(" ", 2)
        return browser.echo(int(row), int(column), key)
    if command == "pids":
        return browser.pids()
    raise ValueError("unknown command " + command)


def main():
    chromium, window = "/usr/bin/chromium", "1280x1024"
    arguments = sys.argv[1:]
    while arguments:
        option = arguments.pop(0)
        if option == "--chromium":
            chromium = arguments.pop(0)
        elif option == "--window":
            window = arguments.pop(0)
    try:
        browser = Browser(chromium, window)
    except Exception as fault:
        print("error", fault, flush=True)
        return 1
    print("ok ready", flush=True)
    try:
        for line in sys.stdin:
            line = line.rstrip("\n")
            if line == "quit":
                break
            try:
                print("ok", run(browser, line), flush=True)
            except Exception as fault:
                print("error", str(fault).replace("\n", " "), flush=True)
    finally:
        browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
