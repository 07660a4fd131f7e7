#!/usr/bin/env python3
"""The HTML export opened in a real browser.

lockvale-cli exports a wallet (non-ASCII texts, multi-line notes, a reference, digits, an entry
without a web address) as one page and as files with an index page. Each page is served on
127.0.0.1 and loaded by a harness page into a same-origin frame; headless Chromium runs the
harness (--dump-dom with virtual time, so the inactivity timeout passes without waiting) and the
harness writes what the exported page shows, as JSON, into its own DOM.

The link page (--link-page) shows the page as a data address in a frame, and the data address
(--data-address) is the page itself: neither can be reached from a harness page (a data address
has an origin of its own), so those are driven over Chromium's DevTools protocol instead, with
the password typed into the page where it is shown.

Usage: exported_page_test.py LOCKVALE_CLI
Exit code 77 (skipped) when no Chromium is installed.
"""
import base64
import functools
import http.server
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CLI = None
PASSWORD = "correct horse ünï"
TIMEOUT_SECONDS = 2

# title, options of "add", and what the page must show for it.
ENTRIES = [
    {
        "title": "R&D Bank",
        "url": "https://bank.example/log in?a=1&b=[2]#top",
        "username": "josé",
        "password": "ab12",
        "notes": "line one\nline <two> & \"three\"",
        "category": "Bank",
        "browser": "Firefox",
    },
    {
        "title": "Mail",
        "username": "[:R&D Bank:]",
        "password": "p€ss 😀 ½ ∴ 3",
        "notes": "",
        "category": "",
    },
    {
        "title": "Zoo <b>bold</b>",
        "username": "keeper",
        "username_label": "Login",
        "password": "9",
        "category": "Fun",
    },
    {
        "title": "Ärger 中文",
        "password": "",
        "notes": "Ünïcode ☃\nsecond\nthird",
        "category": "Bank",
    },
]

# The wallet's title order: letters A-Z folded, nothing else, then UTF-16 code units.
def title_key(entry):
    folded = "".join(c.lower() if "A" <= c <= "Z" else c for c in entry["title"])
    return folded.encode("utf-16-be")


# The shown user name: references to other entries' user names resolved.
def shown_username(entry):
    username = entry.get("username", "")
    for other in ENTRIES:
        username = username.replace("[:" + other["title"] + ":]", other.get("username", ""))
    return username


HARNESS = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>harness</title></head>
<body><pre id="result">RUNNING</pre>
<script>
"use strict";
const frame = document.createElement("iframe");
document.body.appendChild(frame);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
function load(url) {
  return new Promise((resolve) => {
    frame.addEventListener("load", () => resolve(), { once: true });
    frame.src = url;
  });
}
function page() { return frame.contentDocument; }
function type(password) {
  page().getElementById("lv-password").value = password;
  page().getElementById("lv-open").click();
}
function field(article, selector, property) {
  const element = article.querySelector(selector);
  return element ? element[property || "textContent"] : null;
}
function snapshot() {
  const d = page();
  const articles = Array.from(d.querySelectorAll("article.lv-entry"));
  return {
    contentHidden: d.getElementById("lv-content").hidden,
    formHidden: d.getElementById("lv-unlock").hidden,
    message: d.getElementById("lv-message").textContent,
    heading: d.getElementById("lv-group").textContent,
    menu: Array.from(d.querySelectorAll("#lv-menu button")).map((b) => b.textContent),
    decryptedCharacters: articles.reduce((n, a) => n + a.innerHTML.length, 0) +
                         d.getElementById("lv-menu").innerHTML.length,
    shown: articles.filter((a) => !a.hidden).map((a) => ({
      title: field(a, ".lv-title"),
      url: field(a, ".lv-url"),
      href: a.querySelector(".lv-url a") ? a.querySelector(".lv-url a").getAttribute("href") : null,
      username: field(a, ".lv-username"),
      usernameLabel: field(a, ".lv-username-label"),
      password: field(a, ".lv-password"),
      passwordLabel: field(a, ".lv-password-label"),
      digitSpans: a.querySelectorAll(".lv-password .digits").length,
      category: field(a, ".lv-category"),
      browser: field(a, ".lv-browser"),
      notes: field(a, ".lv-notes", "innerText"),
    })),
  };
}
function clickMenu(label) {
  const button = Array.from(page().querySelectorAll("#lv-menu button")).find((b) => b.textContent === label);
  if (!button) throw new Error("no menu item " + label);
  button.click();
}
async function run() {
  const steps = {};
  SCENARIO
  return steps;
}
run().then((steps) => { document.getElementById("result").textContent = JSON.stringify(steps); },
           (error) => { document.getElementById("result").textContent = "ERROR " + error; });
</script></body></html>
"""

ONE_PAGE = """
  await load("export/page.html");
  steps.before = snapshot();
  type("wrong password");
  steps.wrong = snapshot();
  type(PASSWORD);
  steps.right = snapshot();
  clickMenu("Bank (All)");
  steps.bank = snapshot();
  clickMenu("No Category (All)");
  steps.noCategory = snapshot();
  await sleep(TIMEOUT_MS + 1500);
  steps.afterTimeout = snapshot();
"""

FILES = """
  await load("export/files/index.html");
  const links = Array.from(page().querySelectorAll("a[href]")).map((a) => ({
    href: a.getAttribute("href"), text: a.textContent }));
  steps.links = links;
  steps.pages = [];
  for (const link of links) {
    await load("export/files/" + link.href);
    const count = page().querySelectorAll("article.lv-entry").length;
    type(PASSWORD);
    const shown = snapshot();
    steps.pages.push({ href: link.href, title: page().title, count: count,
                       titles: shown.shown.map((e) => e.title), menu: shown.menu });
  }
"""


CHROMIUM_FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-quic", "--disable-dev-shm-usage"]

# Typed into the page in its own frame (an isolated world of the frame: the page's DOM, none of
# the page's script), then what the page shows once its script had the time to answer.
TYPE_PASSWORD = """(() => {
  const field = document.getElementById("lv-password");
  if (!field) return "no password field";
  field.value = %s;
  document.getElementById("lv-open").click();
  return "typed";
})()"""
SHOWN = """JSON.stringify({
  contentHidden: document.getElementById("lv-content").hidden,
  shown: Array.from(document.querySelectorAll("article.lv-entry")).filter((a) => !a.hidden)
      .map((a) => a.querySelector(".lv-title").textContent),
})"""


class DevTools:
    """A DevTools protocol connection to a headless Chromium on 127.0.0.1: a WebSocket client of
    the least that the protocol needs (text frames, client-side masking), every wait bounded."""

    def __init__(self, chromium, profile):
        self.process = subprocess.Popen(
            [chromium] + CHROMIUM_FLAGS + ["--user-data-dir=" + profile, "--remote-debugging-address=127.0.0.1",
                                           "--remote-debugging-port=0", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(profile, "DevToolsActivePort")

        def announced():
            try:
                with open(port_file, encoding="utf-8") as f:
                    return f.read().split()
            except FileNotFoundError:
                return []

        deadline = time.monotonic() + 30
        while len(announced()) < 2:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise AssertionError("Chromium did not open its DevTools port")
            time.sleep(0.05)
        port, path = announced()[:2]
        self.sock = socket.create_connection(("127.0.0.1", int(port)), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += self.sock.recv(4096)
        if b" 101 " not in answer.split(b"\r\n")[0]:
            raise AssertionError("DevTools refused the connection: " + answer.decode(errors="replace"))
        self.pending = answer.split(b"\r\n\r\n", 1)[1]
        self.next_id = 0
        self.events = []

    def close(self):
        if getattr(self, "sock", None):
            self.sock.close()
        self.process.kill()
        self.process.wait()

    def _read(self, n):
        while len(self.pending) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("DevTools closed the connection")
            self.pending += chunk
        data, self.pending = self.pending[:n], self.pending[n:]
        return data

    def _receive(self):
        message = b""
        while True:
            first, second = self._read(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            payload = self._read(length)
            if first & 0x0F == 8:
                raise AssertionError("DevTools closed the connection")
            if first & 0x0F in (0, 1):
                message += payload
                if first & 0x80:
                    return json.loads(message)

    def _send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        header = bytes([0x81])
        if len(data) < 126:
            header += bytes([0x80 | len(data)])
        elif len(data) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(data))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(data))
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._send(json.dumps(message))
        while True:
            answer = self._receive()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise AssertionError(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def wait_for_event(self, method, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for event in self.events:
                if event.get("method") == method:
                    self.events.remove(event)
                    return event
            self.events.append(self._receive())
        raise AssertionError("no " + method)


def frames(tree):
    yield tree["frame"]
    for child in tree.get("childFrames", []):
        yield from frames(child)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class ExportedPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="lv-html-")
        cls.wallet = os.path.join(cls.work, "Family wallet.lockvale4")
        cls.cli(["create", cls.wallet], PASSWORD + "\n")
        for entry in ENTRIES:
            arguments = ["add", cls.wallet, "--title", entry["title"]]
            for key, option in [("url", "--url"), ("username", "--username"), ("password", "--password"),
                                ("notes", "--notes"), ("category", "--category"), ("browser", "--browser"),
                                ("username_label", "--username-label")]:
                if entry.get(key):
                    arguments += [option, entry[key]]
            cls.cli(arguments, PASSWORD + "\n")
        os.mkdir(os.path.join(cls.work, "export"))
        cls.page = os.path.join(cls.work, "export", "page.html")
        cls.cli(["export-html", cls.wallet, cls.page, "--timeout", str(TIMEOUT_SECONDS)], PASSWORD + "\n" + PASSWORD + "\n")
        cls.cli(["export-html", cls.wallet, os.path.join(cls.work, "export", "files.html"), "--files",
                 "--per-file", "2"], PASSWORD + "\n" + PASSWORD + "\n")
        cls.cli(["export-html", cls.wallet, os.path.join(cls.work, "export", "link.html"), "--link-page"],
                PASSWORD + "\n" + PASSWORD + "\n")
        cls.cli(["export-html", cls.wallet, os.path.join(cls.work, "export", "address.txt"), "--data-address"],
                PASSWORD + "\n" + PASSWORD + "\n")
        handler = functools.partial(QuietHandler, directory=cls.work)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        cls.thread = threading.Thread(target=cls.server.serve_forever)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.thread.join()
        cls.server.server_close()
        shutil.rmtree(cls.work)

    @classmethod
    def cli(cls, arguments, stdin):
        # A home of its own, so that the user's settings are never read.
        home = os.path.join(cls.work, "home")
        os.makedirs(home, exist_ok=True)
        environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"))
        result = subprocess.run([CLI] + arguments + ["--password-stdin"], input=stdin.encode(),
                                capture_output=True, cwd=cls.work, env=environment)
        if result.returncode != 0:
            raise AssertionError(f"lockvale-cli {arguments[0]} failed: {result.stderr.decode()}")

    def run_scenario(self, scenario):
        name = "harness-%d.html" % abs(hash(scenario))
        script = (scenario.replace("PASSWORD", json.dumps(PASSWORD))
                  .replace("TIMEOUT_MS", str(TIMEOUT_SECONDS * 1000)))
        with open(os.path.join(self.work, name), "w", encoding="utf-8") as f:
            f.write(HARNESS.replace("SCENARIO", script))
        profile = tempfile.mkdtemp(prefix="lv-chromium-")
        try:
            result = subprocess.run(
                [CHROMIUM] + CHROMIUM_FLAGS + ["--user-data-dir=" + profile, "--dump-dom", "--virtual-time-budget=20000",
                 "http://127.0.0.1:%d/%s" % (self.server.server_address[1], name)],
                capture_output=True, timeout=120)
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        dom = result.stdout.decode("utf-8", "replace")
        found = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
        self.assertIsNotNone(found, "the harness did not run:\n" + dom[:2000] + result.stderr.decode()[-2000:])
        text = found.group(1).replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&amp;", "&")
        self.assertFalse(text.startswith("ERROR") or text == "RUNNING", text)
        return json.loads(text)

    def unlock_in_frame(self, url, frame_wanted):
        """Opens the address in a tab, types the password into the frame that frame_wanted picks
        from the page's frames and returns what that frame shows once the page has answered."""
        profile = tempfile.mkdtemp(prefix="lv-chromium-")
        browser = DevTools(CHROMIUM, profile)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            browser.call("Page.enable", session=session)
            browser.call("Page.navigate", {"url": url}, session=session)
            browser.wait_for_event("Page.loadEventFired")
            tree = browser.call("Page.getFrameTree", session=session)["frameTree"]
            chosen = [f for f in frames(tree) if frame_wanted(f)]
            self.assertEqual(len(chosen), 1, [f.get("url", "")[:60] for f in frames(tree)])
            world = browser.call("Page.createIsolatedWorld", {"frameId": chosen[0]["id"]},
                                 session=session)["executionContextId"]

            def evaluate(expression):
                return browser.call("Runtime.evaluate", {"expression": expression, "contextId": world,
                                                         "returnByValue": True},
                                    session=session)["result"].get("value")

            self.assertEqual(evaluate(TYPE_PASSWORD % json.dumps(PASSWORD)), "typed")
            # The page answers the click at once when its script runs; a blocked script never does.
            shown = json.loads(evaluate(SHOWN))
            deadline = time.monotonic() + 10
            while shown["contentHidden"] and time.monotonic() < deadline:
                time.sleep(0.1)
                shown = json.loads(evaluate(SHOWN))
            return shown
        finally:
            browser.close()
            shutil.rmtree(profile, ignore_errors=True)

    def test_link_page_unlocks_in_its_frame(self):
        url = "http://127.0.0.1:%d/export/link.html" % self.server.server_address[1]
        shown = self.unlock_in_frame(url, lambda frame: frame.get("url", "").startswith("data:text/html"))
        self.assertFalse(shown["contentHidden"], "the page in the link page's frame did not open")
        self.assertEqual(shown["shown"], [e["title"] for e in sorted(ENTRIES, key=title_key)])

    def test_data_address_unlocks_when_opened(self):
        with open(os.path.join(self.work, "export", "address.txt"), "rb") as f:
            address = f.read().decode("utf-16").strip()
        self.assertTrue(address.startswith("data:text/html;charset=utf-8;base64,"), address[:60])
        shown = self.unlock_in_frame(address, lambda frame: "parentId" not in frame)
        self.assertFalse(shown["contentHidden"], "the data address did not open")
        self.assertEqual(shown["shown"], [e["title"] for e in sorted(ENTRIES, key=title_key)])

    def expected_fields(self, entry):
        return {
            "title": entry["title"],
            "url": entry.get("url") or None,
            "username": shown_username(entry) or None,
            "usernameLabel": entry.get("username_label", "Username") if shown_username(entry) else None,
            "password": entry.get("password") or None,
            "passwordLabel": "Password" if entry.get("password") else None,
            "digitSpans": sum(c.isdigit() for c in entry.get("password", "")),
            "category": entry.get("category") or None,
            "browser": entry.get("browser") or None,
            "notes": entry.get("notes") or None,
        }

    def test_exported_page_has_no_entry_in_clear(self):
        with open(self.page, "rb") as f:
            text = f.read().decode("utf-16")
        for entry in ENTRIES:
            for key in ("username", "password", "notes", "url"):
                if len(entry.get(key, "")) >= 4:
                    self.assertNotIn(entry[key], text)

    def test_one_page_unlocks_shows_groups_and_locks_again(self):
        steps = self.run_scenario(ONE_PAGE)

        before = steps["before"]
        self.assertTrue(before["contentHidden"])
        self.assertEqual(before["decryptedCharacters"], 0)

        wrong = steps["wrong"]
        self.assertTrue(wrong["contentHidden"])
        self.assertFalse(wrong["formHidden"])
        self.assertIn("not the master password", wrong["message"])
        self.assertEqual(wrong["decryptedCharacters"], 0)

        right = steps["right"]
        self.assertFalse(right["contentHidden"])
        self.assertEqual(right["heading"], "By Title (All)")
        self.assertEqual(right["menu"], [" By Title (All)", "Bank (All)", "Fun (All)", "No Category (All)"])
        by_title = sorted(ENTRIES, key=title_key)
        shown = [self.strip_empty({k: v for k, v in e.items() if k != "href"}) for e in right["shown"]]
        self.assertEqual(shown, [self.strip_empty(self.expected_fields(e)) for e in by_title])
        first = next(e for e in right["shown"] if e["title"] == "R&D Bank")
        self.assertEqual(first["href"], "https://bank.example/log%20in?a=1&b=%5B2%5D%23top")

        self.assertEqual(steps["bank"]["heading"], "Bank (All)")
        self.assertEqual([e["title"] for e in steps["bank"]["shown"]], ["R&D Bank", "Ärger 中文"])
        self.assertEqual([e["title"] for e in steps["noCategory"]["shown"]], ["Mail"])

        after = steps["afterTimeout"]
        self.assertTrue(after["contentHidden"])
        self.assertFalse(after["formHidden"])
        self.assertEqual(after["shown"], [])
        self.assertEqual(after["decryptedCharacters"], 0)
        self.assertIn("without activity", after["message"])

    def test_files_index_links_every_page(self):
        steps = self.run_scenario(FILES)
        by_title = sorted(ENTRIES, key=title_key)
        # Two title pages of two entries, then one page per category.
        self.assertEqual([link["href"] for link in steps["links"]], ["0.html", "1.html", "2.html", "3.html", "4.html"])
        self.assertEqual([link["text"] for link in steps["links"]],
                         [" By Title (Mai-R&D)", " By Title (Zoo-Ärg)", "Bank (All)", "Fun (All)", "No Category (All)"])
        pages = steps["pages"]
        self.assertEqual([p["titles"] for p in pages],
                         [[e["title"] for e in by_title[:2]], [e["title"] for e in by_title[2:]],
                          ["R&D Bank", "Ärger 中文"], ["Zoo <b>bold</b>"], ["Mail"]])
        self.assertEqual(pages[0]["title"], "Family wallet: By Title (Mai-R&D)")

    @staticmethod
    def strip_empty(fields):
        return {k: v for k, v in fields.items() if v not in (None, "", 0)}


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv[1])
    CHROMIUM = find_chromium()
    if CHROMIUM is None:
        print("SKIPPED: no Chromium installed (apt-get install chromium); the exported pages were not opened")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], "-v"])
