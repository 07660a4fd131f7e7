#!/usr/bin/env python3
"""lockvale-cli's CSV import and export against independent readers and the real KeePassXC.

Browser and password-manager exports are written here from their published header lines, with
hostile quoting, line breaks inside fields, byte-order marks and malformed rows; what the tool
writes is read back with Python's csv module. The round trip goes through keepassxc-cli: our CSV
becomes a KeePass XML file (keepassxc-cli imports only XML), keepassxc-cli imports it into a new
database and exports that as CSV, which the tool imports again. When
keepassxc-cli is not installed, that test is reported as skipped, with the reason.

Usage: csv_peer_test.py LOCKVALE_CLI
"""

import csv
import io
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
from xml.sax.saxutils import escape

CLI = None
PASSWORD = "correct horse"


def run(args, lines, check=True):
    # Options go before "--", which ends them.
    cut = args.index("--") if "--" in args else len(args)
    args = args[:cut] + ["--password-stdin"] + args[cut:]
    result = subprocess.run([CLI] + args, input="".join(l + "\n" for l in lines).encode(),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if check and result.returncode != 0:
        raise AssertionError(f"{args}: exit {result.returncode}: {result.stderr.decode()}")
    return result


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def entries(wallet):
    """Every entry of the wallet, as the tool shows it (--json), sorted by title."""
    listing = json.loads(run(["ls", wallet, "--json"], [PASSWORD]).stdout)
    shown = []
    for item in listing["entries"]:
        out = run(["show", wallet, "--index", str(item["index"]), "--reveal", "--json", "--", item["title"]],
                  [PASSWORD]).stdout
        entry = json.loads(out)
        shown.append({k: entry[k] for k in ("title", "category", "url", "username", "password", "notes", "browser",
                                              "username_label", "password_label", "modified")})
    return sorted(shown, key=lambda e: (e["title"], e["username"]))


class CsvTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="lockvale-csv-")
        os.environ["HOME"] = self.dir

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def wallet(self, name="w.lockvale4"):
        path = self.path(name)
        run(["create", path], [PASSWORD])
        return path

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)
        return self.path(name)

    def test_browser_and_manager_exports_with_hostile_quoting(self):
        # (file bytes, expected entries); every file has a mark, CR LF or LF, and quoting a naive splitter breaks.
        samples = {
            "chromium": (b"\xef\xbb\xbfname,url,username,password,note\r\n"
                         b"\"Bank, \"\"main\"\"\",https://bank.example/login,\"ann\",\"p,w\"\"\r\n2\",\"line 1\r\nline 2\"\r\n"
                         b",https://user@shop.example:8443/a?b=1,bob,x,\r\n",
                         [{"title": "Bank, \"main\"", "url": "https://bank.example/login", "username": "ann",
                           "password": "p,w\"\r\n2", "notes": "line 1\r\nline 2", "category": ""},
                          {"title": "shop.example", "url": "https://user@shop.example:8443/a?b=1", "username": "bob",
                           "password": "x", "notes": "", "category": ""}]),
            "firefox": (b"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
                        b"timePasswordChanged\n"
                        b"https://intranet.example,carol,\"a\"\"b\",\"Staff, only\",,{abc},1,2,1700000000000\n",
                        [{"title": "intranet.example", "url": "https://intranet.example", "username": "carol",
                          "password": "a\"b", "notes": "HTTP realm: Staff, only", "category": "",
                          "modified": "2023-11-14T22:13:20Z"}]),
            "keepassxc": (("\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
                          "\"Last Modified\",\"Created\"\n"
                          "\"Root/Caf\u00e9/Work\",\"Mail \u2709\",\"dave\",\"\",\"\",\"a\nb\",\"otpauth://x\",\"0\","
                          "\"2021-03-04T05:06:07Z\",\"2020-01-01T00:00:00Z\"\n").encode(),
                          [{"title": "Mail \u2709", "url": "", "username": "dave", "password": "",
                            "notes": "a\nb\n\nTOTP: otpauth://x", "category": "Caf\u00e9/Work",
                            "modified": "2021-03-04T05:06:07Z"}]),
            "bitwarden": (b"folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,"
                          b"login_totp\r\n"
                          b"Shops,,login,Shop,,\"PIN: 1\",0,\"https://a.example,https://b.example\",fay,pw,\r\n"
                          b",,note,Alarm,\"4711\",,0,,,,\r\n"
                          b",,card,Visa,,,0,,,,\r\n",
                          [{"title": "Alarm", "url": "", "username": "", "password": "", "notes": "4711",
                            "category": ""},
                           {"title": "Shop", "url": "https://a.example", "username": "fay", "password": "pw",
                            "notes": "PIN: 1\nOther web addresses: https://b.example", "category": "Shops"}]),
        }
        for preset, (data, expected) in samples.items():
            with self.subTest(preset=preset):
                wallet = self.wallet(preset + ".lockvale4")
                source = self.write(preset + ".csv", data)
                result = run(["import-csv", wallet, source], [PASSWORD])
                self.assertIn(f"({preset})", result.stdout.decode())
                got = entries(wallet)
                self.assertEqual(len(got), len(expected))
                for entry, want in zip(got, expected):
                    for key, value in want.items():
                        self.assertEqual(entry[key], value, f"{preset} {key}")
                # A second import finds every row in the wallet already.
                again = run(["import-csv", wallet, source], [PASSWORD]).stdout.decode()
                self.assertTrue(again.startswith("Added 0 entries"), again)

    def test_bad_files_change_nothing_and_say_why(self):
        wallet = self.wallet()
        run(["add", wallet, "--title", "Kept"], [PASSWORD])
        before = read_bytes(wallet)
        cases = [
            ("not CSV", b"name,url,username,password\nA,x,\"u\"v,p\n", "line 2: not CSV"),
            ("malformed UTF-8", b"name,url,username,password\nA,x,\xff,p\n", "line 2: bytes that are not UTF-8"),
            ("binary", b"\x89PNG\r\n\x1a\n\x00\x00", "line 3: a zero byte"),
            ("unknown header", b"site,login,secret\nA,b,c\n", "line 1: the header line is not that of"),
            ("empty", b"", "the file is empty"),
        ]
        for name, data, message in cases:
            with self.subTest(case=name):
                source = self.write("bad.csv", data)
                # No password is asked: the file is refused first.
                result = run(["import-csv", wallet, source], [], check=False)
                self.assertEqual(result.returncode, 4, result.stderr)
                self.assertIn(message, result.stderr.decode())
                self.assertIn("nothing imported", result.stderr.decode())
                self.assertEqual(read_bytes(wallet), before)
        # A gigabyte, sparse: refused after the first 16 MiB, not read whole.
        big = self.path("big.csv")
        with open(big, "wb") as f:
            f.write(b"name,url,username,password\n" + b"a,b,c,d\n" * 10)
            f.truncate(1 << 30)
        result = run(["import-csv", wallet, big], [], check=False)
        self.assertEqual(result.returncode, 4)
        self.assertIn("line 12: a zero byte", result.stderr.decode())
        self.assertEqual(read_bytes(wallet), before)

    def test_refused_rows_name_their_lines_and_the_rest_is_added(self):
        wallet = self.wallet()
        source = self.write("rows.csv", b"name,url,username,password,note\n"
                                        b"A,,u,p,\"multi\nline\"\n"
                                        b"B,,u,p\n"
                                        b"C,,u,p,n,extra\n"
                                        b"A,,u,p,\"multi\nline\"\n")
        dry = run(["import-csv", wallet, source, "--dry-run"], [PASSWORD], check=False)
        self.assertEqual(dry.returncode, 4)
        self.assertEqual(entries(wallet), [])
        result = run(["import-csv", wallet, source], [PASSWORD], check=False)
        self.assertEqual(result.returncode, 4)
        self.assertEqual(result.stdout.decode().splitlines(), [
            f"Added 1 entry from {source} (chromium) into {wallet}; skipped 1, refused 2",
            "line 6: skipped: equal to the row of line 2",
            "line 4: refused: 4 fields where the header line has 5",
            "line 5: refused: 6 fields where the header line has 5",
        ])
        self.assertEqual([e["title"] for e in entries(wallet)], ["A"])

    def test_generic_map_by_number_and_name(self):
        wallet = self.wallet()
        source = self.write("g.csv", b"Folder,Site,Login,Secret,Address,Info\nWork,S,l,s,https://w.example,i\n")
        usage = run(["import-csv", wallet, source, "--format", "generic"], [], check=False)
        self.assertEqual(usage.returncode, 1)
        run(["import-csv", wallet, source, "--map", "category=1,title=Site,user=3,password=Secret,url=5,notes=6"],
            [PASSWORD])
        [entry] = entries(wallet)
        self.assertEqual((entry["category"], entry["title"], entry["username"], entry["password"], entry["url"],
                          entry["notes"]), ("Work", "S", "l", "s", "https://w.example", "i"))

    def make_full_wallet(self):
        wallet = self.wallet()
        rows = [
            ["--title", "Quote \"q\", comma", "--url", "https://a.example/?x=1,2", "--username", "ann",
             "--password", "p\"w,x", "--notes", "line 1\nline 2", "--category", "Mail/Work", "--browser",
             "Firefox", "--username-label", "Customer no.", "--password-label", "PIN"],
            ["--title", "Caf\u00e9 \u2615", "--username", "b\u00f6b", "--password", "\u00fc\u00f1\u00ee",
             "--category", "Shops"],
            ["--title", "Plain"],
        ]
        for row in rows:
            run(["add", wallet] + row, [PASSWORD])
        return wallet

    def test_export_read_by_an_independent_csv_reader(self):
        wallet = self.make_full_wallet()
        for layout in ("keepassxc", "bitwarden"):
            with self.subTest(layout=layout):
                out = self.path(layout + ".csv")
                run(["export-csv", wallet, out, "--format", layout], [PASSWORD, PASSWORD])
                self.assertEqual(stat.S_IMODE(os.stat(out).st_mode), 0o600)
                data = read_bytes(out)
                self.assertFalse(data.startswith(b"\xef\xbb\xbf"))
                rows = list(csv.DictReader(io.StringIO(data.decode("utf-8"), newline="")))
                by_title = {r["Title" if layout == "keepassxc" else "name"]: r for r in rows}
                self.assertEqual(len(rows), 3)
                q = by_title["Quote \"q\", comma"]
                if layout == "keepassxc":
                    self.assertEqual(q["Group"], "Root/Mail/Work")
                    self.assertEqual((q["Username"], q["Password"], q["URL"]), ("ann", "p\"w,x", "https://a.example/?x=1,2"))
                    self.assertEqual(q["Notes"], "line 1\nline 2\n\nBrowser: Firefox\nUser-name label: Customer no.\n"
                                                 "Password label: PIN")
                    self.assertEqual(by_title["Plain"]["Group"], "Root")
                else:
                    self.assertEqual((q["folder"], q["type"], q["login_username"], q["login_password"], q["login_uri"]),
                                     ("Mail/Work", "login", "ann", "p\"w,x", "https://a.example/?x=1,2"))
                    self.assertEqual(q["fields"], "Browser: Firefox\nUser-name label: Customer no.\nPassword label: PIN")
                # Read back by the tool into a new wallet: every field.
                copy = self.wallet(layout + ".lockvale4")
                run(["import-csv", copy, out], [PASSWORD])
                self.assertEqual(strip_dates(entries(copy)), strip_dates(entries(wallet)))

    def test_round_trip_through_keepassxc(self):
        keepassxc = shutil.which("keepassxc-cli")
        if keepassxc is None:
            self.skipTest("keepassxc-cli is not installed (Debian package keepassxc)")
        wallet = self.make_full_wallet()
        out = self.path("ours.csv")
        run(["export-csv", wallet, out], [PASSWORD, PASSWORD])
        with open(out, newline="", encoding="utf-8") as ours:
            xml = self.write("ours.xml", keepass_xml(list(csv.DictReader(ours))))
        database = self.path("peer.kdbx")
        imported = subprocess.run([keepassxc, "import", "-p", xml, database], input=b"peer\npeer\n",
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(imported.returncode, 0, imported.stderr)
        exported = subprocess.run([keepassxc, "export", "-f", "csv", database], input=b"peer\n",
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(exported.returncode, 0, exported.stderr)
        peer_csv = self.write("peer.csv", exported.stdout)
        copy = self.wallet("back.lockvale4")
        result = run(["import-csv", copy, peer_csv], [PASSWORD])
        self.assertIn("(keepassxc)", result.stdout.decode())
        self.assertEqual(entries(copy), entries(wallet))


def strip_dates(entries_):
    return [{k: v for k, v in e.items() if k != "modified"} for e in entries_]


def keepass_xml(rows):
    """A KeePass 2 XML file with the rows' groups and entries (the format keepassxc-cli imports)."""
    import base64
    import uuid

    def uid():
        return base64.b64encode(uuid.uuid4().bytes).decode()

    def text(value):
        return escape(value).replace("\r", "&#13;")

    tree = {"entries": [], "groups": {}}
    for row in rows:
        node = tree
        for name in row["Group"].split("/")[1:]:
            node = node["groups"].setdefault(name, {"entries": [], "groups": {}})
        node["entries"].append(row)

    def group(name, node):
        parts = [f"<Group><UUID>{uid()}</UUID><Name>{text(name)}</Name>"]
        for row in node["entries"]:
            parts.append(f"<Entry><UUID>{uid()}</UUID>")
            if row["Last Modified"]:
                parts.append(f"<Times><LastModificationTime>{row['Last Modified']}</LastModificationTime></Times>")
            for key, column in (("Title", "Title"), ("UserName", "Username"), ("Password", "Password"),
                                ("URL", "URL"), ("Notes", "Notes")):
                parts.append(f"<String><Key>{key}</Key><Value>{text(row[column])}</Value></String>")
            parts.append("</Entry>")
        for child, sub in node["groups"].items():
            parts.append(group(child, sub))
        parts.append("</Group>")
        return "".join(parts)

    return ('<?xml version="1.0" encoding="utf-8" standalone="yes"?><KeePassFile><Meta><Generator>test</Generator>'
            "</Meta><Root>" + group("Root", tree) + "</Root></KeePassFile>").encode()


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
