#!/usr/bin/env python3
"""Writes the hash of the HTML export page's script into the page's Content-Security-Policy.

The page template (lockvalewin/resources/lvsys/388-page.html) allows exactly one script: its own,
named by its SHA-256 in "script-src". The exported page carries the script compacted as the
generator compacts every section (each line stripped of spaces and tabs at both ends, empty lines
dropped, lines joined with a line feed; the script lies inside one section), so the hash is taken
of that form. Run this after every
change of the script; the core tests check that the hash matches an exported page.

Usage: scripts/update-page-script-hash.py [template path]
"""
import base64
import hashlib
import os
import re
import sys


def compacted(text):
    lines = [line.strip(" \t") for line in re.split(r"[\r\n]", text)]
    return "\n".join(line for line in lines if line)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "lockvalewin", "resources", "lvsys",
                                                               "388-page.html")
    with open(path, encoding="utf-8") as f:
        page = f.read()
    # The script as the exported page holds it: the template compacted, then the script taken out.
    scripts = re.findall(r"<script>(.*?)</script>", compacted(page), re.S)
    if len(scripts) != 1:
        raise SystemExit(f"{path}: expected one script, found {len(scripts)}")
    digest = base64.b64encode(hashlib.sha256(scripts[0].encode("utf-8")).digest()).decode()
    updated, count = re.subn(r"script-src [^;\"]*", f"script-src 'sha256-{digest}'", page)
    if count != 1:
        raise SystemExit(f"{path}: expected one script-src in the Content-Security-Policy")
    with open(path, "w", encoding="utf-8") as f:
        f.write(updated)
    print(f"{path}: script-src 'sha256-{digest}'")


if __name__ == "__main__":
    main()
