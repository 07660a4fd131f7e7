#!/usr/bin/env python3
"""Writes the hash of the HTML export page's script into the page's Content-Security-Policy and
into the link wrapper's.

The page template (lockvalewin/resources/lvsys/388-page.html) allows exactly one script: its own,
named by its SHA-256 in "script-src". The link wrapper (389-link-wrapper.html) shows the page as a
data address in a frame, and a browser applies the wrapper's policy to that frame as well, so the
wrapper allows the same script and no other. The exported page carries the script compacted as the
generator compacts every section (each line stripped of spaces and tabs at both ends, empty lines
dropped, lines joined with a line feed; the script lies inside one section), so the hash is taken
of that form. Run this after every
change of the script; the core tests check that the hash matches an exported page.

Usage: scripts/update-page-script-hash.py [page template path [link wrapper path]]
"""
import base64
import hashlib
import os
import re
import sys


def compacted(text):
    lines = [line.strip(" \t") for line in re.split(r"[\r\n]", text)]
    return "\n".join(line for line in lines if line)


def write_script_source(path, digest):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    updated, count = re.subn(r"script-src [^;\"]*", f"script-src 'sha256-{digest}'", text)
    if count != 1:
        raise SystemExit(f"{path}: expected one script-src in the Content-Security-Policy")
    with open(path, "w", encoding="utf-8") as f:
        f.write(updated)
    print(f"{path}: script-src 'sha256-{digest}'")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = os.path.join(root, "lockvalewin", "resources", "lvsys")
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(folder, "388-page.html")
    wrapper = sys.argv[2] if len(sys.argv) > 2 else os.path.join(folder, "389-link-wrapper.html")
    with open(path, encoding="utf-8") as f:
        page = f.read()
    # The script as the exported page holds it: the template compacted, then the script taken out.
    scripts = re.findall(r"<script>(.*?)</script>", compacted(page), re.S)
    if len(scripts) != 1:
        raise SystemExit(f"{path}: expected one script, found {len(scripts)}")
    digest = base64.b64encode(hashlib.sha256(scripts[0].encode("utf-8")).digest()).decode()
    write_script_source(path, digest)
    write_script_source(wrapper, digest)


if __name__ == "__main__":
    main()
