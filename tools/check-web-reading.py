#!/usr/bin/python3
"""Checks, in headless Chromium, what the page gives screen readers and what a paste reaches.

The page is served from SITE (tools/build-web.sh's site folder) with the two headers and driven
through the DevTools protocol: the introduction must reach the page's polite live region, the
countdown ticking alone must add nothing to it for CALM_S seconds, and a walk to the lab pasted
in two blocks of several lines must reach the lab, every key of it taken by the game: the first
half as a ClipboardEvent dispatched on the canvas (which runs the page's own handler), the
second put on the browser's clipboard and pasted with Ctrl+V (the browser's paste command, as
the real key gives it). Exit code 0 when all hold.

Usage: check-web-reading.py SITE [DEBUG_PORT]
"""
import json
import re
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket  # python3-websocket (Debian), /usr/bin/python3's

ROOT = __file__.rsplit("/tools/", 1)[0]
CALM_S = 7          # how long the countdown ticks alone while nothing may be announced
DEADLINE_S = 60     # the longest any awaited moment may take on a loaded machine
LAB = "You are finally in the computer lab!"
# The shortest way to the lab, in two halves: CR LF line ends, then LF.
WALK = ("n\r\ne\r\ne\r\ns\r\n", "e\ns\ne\ne\n")


class Page:
    """One tab of a headless Chromium, spoken to over the DevTools protocol."""

    def __init__(self, debug_port):
        self.profile = tempfile.mkdtemp(prefix="hd-reading-")
        self.chrome = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--enable-unsafe-swiftshader",
             f"--remote-debugging-port={debug_port}", f"--user-data-dir={self.profile}",
             "--window-size=1280,1024", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + DEADLINE_S
        while True:
            try:
                tabs = json.load(urllib.request.urlopen(f"http://127.0.0.1:{debug_port}/json"))
                tab = [t for t in tabs if t["type"] == "page"][0]
                break
            except (OSError, IndexError, ValueError):
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        self.ws = websocket.create_connection(tab["webSocketDebuggerUrl"], suppress_origin=True)
        self.calls = 0

    def call(self, method, **params):
        self.calls += 1
        self.ws.send(json.dumps({"id": self.calls, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("id") == self.calls:
                return message.get("result", message.get("error"))

    def js(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result.get("result", {}).get("value")

    def news(self):
        return self.js("Array.from(document.querySelectorAll('#screen-text p'))"
                       ".map(p => p.textContent)") or []

    def wait(self, expression, what):
        deadline = time.time() + DEADLINE_S
        while time.time() < deadline:
            if self.js(expression) is True:
                return
            time.sleep(0.05)
        fail(f"{what}: not within {DEADLINE_S} s", self.news())

    def key(self, key, code, text):
        self.call("Input.dispatchKeyEvent", type="keyDown", key=key, code=code, text=text)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code)

    def ctrl_v(self):
        for kind in ("rawKeyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key="v", code="KeyV", modifiers=2,
                      windowsVirtualKeyCode=86, commands=["paste"] if kind == "rawKeyDown" else [])

    def close(self):
        self.chrome.kill()
        self.chrome.wait()


def fail(message, news):
    print("FAILED:", message)
    for item in news[-4:]:
        print("  news:", item.replace("\n", " | ")[:300])
    sys.exit(1)


def main():
    site = sys.argv[1]
    debug_port = int(sys.argv[2]) if len(sys.argv) > 2 else 9411
    server = subprocess.Popen(["/usr/bin/python3", f"{ROOT}/tools/serve_web.py", "--root", site,
                               "--port", "0"], stdout=subprocess.PIPE, text=True)
    url = re.search(r"http://\S+", server.stdout.readline()).group(0)
    page = Page(debug_port)
    try:
        page.call("Page.navigate", url=url)
        page.wait("window.hallwayDash !== undefined && hallwayDash.state === 'running'",
                  "the page runs")
        page.wait("hallwayDash.announced >= 1", "the introduction is announced")
        region = page.js("(() => { const r = document.getElementById('screen-text');"
                         " return [r.getAttribute('role'), r.getAttribute('aria-live')]; })()")
        if region != ["log", "polite"]:
            fail(f"the region is {region}", page.news())
        if not page.news()[0].startswith("It is the first week back at school"):
            fail("the first news is not the introduction", page.news())
        page.key(" ", "Space", " ")
        page.wait("Array.from(document.querySelectorAll('#screen-text p'))"
                  ".some(p => p.textContent.includes('The Great Hallway Dash'))",
                  "the first turn's screen is announced")
        # The countdown ticks at every frame: for CALM_S seconds nothing else changes.
        before = page.js("hallwayDash.announced")
        time.sleep(CALM_S)
        after = page.js("hallwayDash.announced")
        if after != before:
            fail(f"{after - before} announcements while only the countdown changed", page.news())
        page.js("(() => { const d = new DataTransfer(); d.setData('text/plain', %s);"
                " document.getElementById('screen').dispatchEvent(new ClipboardEvent('paste',"
                " {clipboardData: d, bubbles: true, cancelable: true})); })()" % json.dumps(WALK[0]))
        page.wait("hallwayDash.pasted === %d" % len(WALK[0].replace("\r\n", "\n")),
                  "the first half's keys are handed over")
        # The clipboard is written only by a focused page with the permission.
        page.call("Emulation.setFocusEmulationEnabled", enabled=True)
        page.call("Browser.grantPermissions", origin=url.rstrip("/"),
                  permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
        written = page.call("Runtime.evaluate", awaitPromise=True, returnByValue=True,
                            expression="navigator.clipboard.writeText(%s).then(() => true,"
                            " e => String(e))" % json.dumps(WALK[1]))
        if written.get("result", {}).get("value") is not True:
            fail(f"the clipboard cannot be written: {written}", page.news())
        page.ctrl_v()
        page.wait("Array.from(document.querySelectorAll('#screen-text p'))"
                  ".some(p => p.textContent.includes(%s))" % json.dumps(LAB),
                  "the pasted walk reaches the lab")
        print(f"OK: {page.js('hallwayDash.announced')} announcements, "
              f"{page.js('hallwayDash.pasted')} pasted keys; the last news:",
              page.news()[-1].replace("\n", " | ")[:200])
    finally:
        page.close()
        server.kill()
        server.wait()


if __name__ == "__main__":
    main()
