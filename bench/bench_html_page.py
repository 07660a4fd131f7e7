#!/usr/bin/env python3
"""How long a browser takes to open an exported page: the time from pressing "Show entries" to
every entry decrypted and shown, in headless Chromium, beside the time the page takes to refuse a
wrong password (one key setup and one block: the fixed cost of a try).

    build-release/bench/bench_html_export 10000 --write-page page.html
    bench/bench_html_page.py page.html ["bench master password"]

The page is served on 127.0.0.1 only, loaded into a frame of a harness page, and timed there with
performance.now(); the run is repeated and the best time printed.
"""
import functools
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

HARNESS = """<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><pre id="result">RUNNING</pre>
<iframe id="page" src="page.html"></iframe>
<script>
document.getElementById("page").addEventListener("load", function () {
  const d = this.contentDocument;
  const times = [];
  let wrong = 1e9;
  for (let run = 0; run < RUNS; run++) {
    d.getElementById("lv-password").value = "wrong";
    let start = performance.now();
    d.getElementById("lv-open").click();
    wrong = Math.min(wrong, performance.now() - start);
    d.getElementById("lv-password").value = PASSWORD;
    start = performance.now();
    d.getElementById("lv-open").click();
    const shown = d.querySelectorAll("article.lv-entry:not([hidden])").length;
    times.push(performance.now() - start);
    if (run + 1 < RUNS) d.getElementById("lv-lock").click();
    document.getElementById("result").textContent = "shown=" + shown + " best=" + Math.min(...times).toFixed(0) +
        " worst=" + Math.max(...times).toFixed(0) + " wrong=" + wrong.toFixed(1);
  }
});
</script></body></html>
"""


class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 1
    password = sys.argv[2] if len(sys.argv) > 2 else "bench master password"
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        print("no Chromium installed")
        return 1
    work = tempfile.mkdtemp(prefix="lv-page-bench-")
    try:
        shutil.copy(sys.argv[1], os.path.join(work, "page.html"))
        with open(os.path.join(work, "harness.html"), "w", encoding="utf-8") as f:
            f.write(HARNESS.replace("PASSWORD", '"' + password + '"').replace("RUNS", "3"))
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=work))
        thread = threading.Thread(target=server.serve_forever)
        thread.start()
        try:
            result = subprocess.run(
                [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-quic", "--disable-dev-shm-usage", "--user-data-dir=" + os.path.join(work, "profile"),
                 "--dump-dom", "http://127.0.0.1:%d/harness.html" % server.server_address[1]],
                capture_output=True, timeout=600)
        finally:
            server.shutdown()
            thread.join()
            server.server_close()
        found = re.search(r'<pre id="result">(.*?)</pre>', result.stdout.decode("utf-8", "replace"))
        size = os.path.getsize(sys.argv[1])
        if not found or not found.group(1).startswith("shown="):
            print("the page did not open:", found.group(1) if found else result.stderr.decode()[-1000:])
            return 1
        values = dict(item.split("=") for item in found.group(1).split())
        print("Page of %.1f MB, %s entries shown" % (size / 1e6, values["shown"]))
        print("Decrypting and showing every entry: best %s ms, worst %s ms (of 3)" % (values["best"], values["worst"]))
        print("Refusing a wrong password: %s ms" % values["wrong"])
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
