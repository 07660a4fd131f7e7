#!/usr/bin/env python3
"""A small fake of version 1 of the Dropbox REST API for the transport tests, on 127.0.0.1.

It serves the three hosts of the service on three ports (API, content, web), keeps the files of
one account in a folder, and checks what the real service checks: OAuth 1.0 PLAINTEXT
signatures with the application's consumer pair and the right token pair, the endpoints and
their paths exactly. See README.md beside this file.

Usage: fake_dropbox.py --folder DIR --ports-file FILE [--consumer-key K] [--consumer-secret S]
The ports file is written ("api=P", "content=P", "web=P", one a line) once all three listen.
"""

import argparse
import email.utils
import json
import os
import posixpath
import secrets
import shutil
import signal
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, quote, unquote, urlsplit

ROOT = "dropbox"
TOKEN_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789"


def new_token(length):
    return "".join(secrets.choice(TOKEN_ALPHABET) for _ in range(length))


def oauth_escape(text):
    # RFC 3986 unreserved characters stay, everything else is percent-encoded.
    return quote(text, safe="-._~")


class Account:
    """The service's state: tokens, and the files under the account's folder."""

    def __init__(self, folder, consumer_key, consumer_secret):
        self.folder = os.path.realpath(folder)
        self.consumer_key = consumer_key
        self.consumer_secret = consumer_secret
        self.lock = threading.Lock()
        self.request_tokens = {}  # token -> {"secret": s, "authorized": bool}
        self.access_tokens = {}  # token -> secret
        self.fail_next_access_token = 0  # answer this many access-token exchanges with 500
        self.answer_access_token_without_secret = False

    # --- paths ------------------------------------------------------------------------------
    def local_path(self, path):
        """The file of a service path ("/a/b"), or None for a path the service refuses."""
        if not path.startswith("/"):
            path = "/" + path
        if path != "/" and path.endswith("/"):
            path = path[:-1]
        parts = path.split("/")[1:]
        if path != "/" and any(part in ("", ".", "..") for part in parts):
            return None
        return os.path.join(self.folder, *parts) if path != "/" else self.folder

    def metadata(self, path, local, with_contents):
        stat = os.stat(local)
        entry = {
            "path": path if path.startswith("/") else "/" + path,
            "is_dir": os.path.isdir(local),
            "root": ROOT,
            "bytes": 0 if os.path.isdir(local) else stat.st_size,
            "size": "%d bytes" % (0 if os.path.isdir(local) else stat.st_size),
            "modified": email.utils.formatdate(stat.st_mtime, usegmt=True),
            "rev": "%x" % int(stat.st_mtime_ns),
            "thumb_exists": False,
            "icon": "folder" if os.path.isdir(local) else "page_white",
        }
        if entry["path"] != "/" and entry["path"].endswith("/"):
            entry["path"] = entry["path"][:-1]
        if entry["is_dir"] and with_contents:
            entry["hash"] = new_token(32)
            entry["contents"] = [
                self.metadata(posixpath.join(entry["path"], name), os.path.join(local, name), False)
                for name in sorted(os.listdir(local))
            ]
        return entry


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    account = None  # set per server class
    host_role = None  # "api", "content" or "web"

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        sys.stderr.write("%s %s\n" % (self.host_role, format % args))

    # --- answers ----------------------------------------------------------------------------
    def answer(self, status, body=b"", content_type="text/plain; charset=utf-8", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def answer_json(self, status, value):
        self.answer(status, json.dumps(value), "application/json")

    def error(self, status, message):
        self.answer_json(status, {"error": message})

    # --- requests ---------------------------------------------------------------------------
    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def oauth_parameters(self, query, form):
        params = dict(query)
        params.update(form)
        header = self.headers.get("Authorization") or ""
        if header.startswith("OAuth "):
            for part in header[6:].split(","):
                name, _, value = part.strip().partition("=")
                params[name] = unquote(value.strip('"'))
        return params

    def check_signature(self, params, token_secret):
        """None when the request is signed with the consumer pair and the token secret."""
        if params.get("oauth_consumer_key") != self.account.consumer_key:
            return "Unknown consumer key"
        if params.get("oauth_signature_method") != "PLAINTEXT":
            return "Only PLAINTEXT signatures here"
        if params.get("oauth_version", "1.0") != "1.0":
            return "Unknown OAuth version"
        expected = oauth_escape(self.account.consumer_secret) + "&" + oauth_escape(token_secret)
        if params.get("oauth_signature") != expected:
            return "Bad oauth_signature"
        return None

    def signed_with_access_token(self, params):
        """The access token of a signed request, or None after answering 401."""
        token = params.get("oauth_token", "")
        with self.account.lock:
            secret = self.account.access_tokens.get(token)
        if not token or secret is None:
            self.error(401, "Invalid or expired token")
            return None
        problem = self.check_signature(params, secret)
        if problem:
            self.error(401, problem)
            return None
        return token

    def dispatch(self, method):
        split = urlsplit(self.path)
        raw_path = split.path
        query = parse_qsl(split.query, keep_blank_values=True)
        form = []
        body = b""
        if method in ("POST", "PUT"):
            body = self.read_body()
        if method == "POST":
            if not (self.headers.get("Content-Type") or "").startswith("application/x-www-form-urlencoded"):
                return self.error(400, "Form body expected")
            form = parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)
        params = self.oauth_parameters(query, form)
        handler = getattr(self, "%s_%s" % (self.host_role, method.lower()), None)
        if handler is None:
            return self.error(405, "Method not allowed here")
        return handler(raw_path, params, dict(form), body)

    def do_GET(self):
        self.dispatch("GET")

    def do_PUT(self):
        self.dispatch("PUT")

    def do_POST(self):
        self.dispatch("POST")

    def do_DELETE(self):
        self.dispatch("DELETE")

    # --- the service path in an endpoint's URL ---------------------------------------------
    def service_path(self, raw_path, endpoint):
        """The decoded path after endpoint + "/dropbox", or None after answering an error."""
        prefix = endpoint + "/"
        if not raw_path.startswith(prefix):
            self.error(404, "Unknown endpoint")
            return None
        rest = raw_path[len(prefix):]
        root, _, path = rest.partition("/")
        if root != ROOT:
            self.error(400, "Invalid root: " + root)
            return None
        path = "/" + unquote(path)
        if self.account.local_path(path) is None:
            self.error(400, "Invalid path: " + path)
            return None
        return path

    # --- API host ---------------------------------------------------------------------------
    def api_get(self, raw_path, params, form, body):
        account = self.account
        if raw_path == "/1/oauth/request_token":
            if params.get("oauth_token"):
                return self.error(401, "A request token is asked for with the consumer pair only")
            problem = self.check_signature(params, "")
            if problem:
                return self.error(401, problem)
            token, secret = new_token(16), new_token(15)
            with account.lock:
                account.request_tokens[token] = {"secret": secret, "authorized": False}
            return self.answer(200, "oauth_token_secret=%s&oauth_token=%s" % (secret, token))
        if raw_path == "/1/oauth/access_token":
            token = params.get("oauth_token", "")
            with account.lock:
                request = account.request_tokens.get(token)
            if request is None:
                return self.error(401, "Unknown request token")
            problem = self.check_signature(params, request["secret"])
            if problem:
                return self.error(401, problem)
            if not request["authorized"]:
                return self.error(401, "Request token has not been properly authorized")
            with account.lock:
                if account.fail_next_access_token > 0:
                    account.fail_next_access_token -= 1
                    return self.error(500, "Internal server error")
                del account.request_tokens[token]
                access, secret = new_token(16), new_token(15)
                if account.answer_access_token_without_secret:
                    account.answer_access_token_without_secret = False
                    return self.answer(200, "oauth_token=%s" % access)
                account.access_tokens[access] = secret
            return self.answer(200, "oauth_token_secret=%s&oauth_token=%s" % (secret, access))
        if raw_path.startswith("/1/metadata/"):
            path = self.service_path(raw_path, "/1/metadata")
            if path is None or self.signed_with_access_token(params) is None:
                return None
            local = account.local_path(path)
            with account.lock:
                if not os.path.exists(local):
                    return self.error(404, "Path '%s' not found" % path)
                entry = account.metadata(path, local, True)
            limit = int(params.get("file_limit", "10000") or 0)
            if len(entry.get("contents", [])) > limit:
                return self.error(406, "Too many files")
            return self.answer_json(200, entry)
        return self.error(404, "Unknown endpoint")

    def api_post(self, raw_path, params, form, body):
        account = self.account
        if raw_path.startswith("/_fake/"):
            return self.control(raw_path)
        if raw_path not in ("/1/fileops/create_folder", "/1/fileops/delete"):
            return self.error(404, "Unknown endpoint")
        if self.signed_with_access_token(params) is None:
            return None
        if form.get("root") != ROOT:
            return self.error(400, "Invalid root: %s" % form.get("root"))
        path = form.get("path", "")
        local = account.local_path(path)
        if not path or local is None or local == account.folder:
            return self.error(400, "Invalid path: " + path)
        if not path.startswith("/"):
            path = "/" + path
        with account.lock:
            if raw_path == "/1/fileops/create_folder":
                if os.path.exists(local):
                    return self.error(403, "The folder '%s' already exists." % path)
                os.makedirs(local)
                return self.answer_json(200, account.metadata(path, local, False))
            if not os.path.exists(local):
                return self.error(404, "Path '%s' not found" % path)
            entry = account.metadata(path, local, False)
            entry["is_deleted"] = True
            if os.path.isdir(local):
                shutil.rmtree(local)
            else:
                os.remove(local)
            return self.answer_json(200, entry)

    def control(self, raw_path):
        """Test controls (not part of the service): revoke every access token, fail exchanges."""
        account = self.account
        with account.lock:
            if raw_path == "/_fake/revoke":
                account.access_tokens.clear()
            elif raw_path == "/_fake/fail-next-access-token":
                account.fail_next_access_token += 1
            elif raw_path == "/_fake/access-token-without-secret":
                account.answer_access_token_without_secret = True
            else:
                return self.error(404, "Unknown control")
        return self.answer(200, "ok")

    # --- content host -----------------------------------------------------------------------
    def content_get(self, raw_path, params, form, body):
        path = self.service_path(raw_path, "/1/files")
        if path is None or self.signed_with_access_token(params) is None:
            return None
        local = self.account.local_path(path)
        with self.account.lock:
            if not os.path.isfile(local):
                return self.error(404, "File not found")
            with open(local, "rb") as handle:
                data = handle.read()
            entry = self.account.metadata(path, local, False)
        return self.answer(200, data, "application/octet-stream", [("x-dropbox-metadata", json.dumps(entry))])

    def content_put(self, raw_path, params, form, body):
        path = self.service_path(raw_path, "/1/files_put")
        if path is None or self.signed_with_access_token(params) is None:
            return None
        local = self.account.local_path(path)
        if local == self.account.folder:
            return self.error(400, "Invalid path: " + path)
        with self.account.lock:
            if os.path.isdir(local):
                return self.error(403, "A folder is at '%s'" % path)
            os.makedirs(os.path.dirname(local), exist_ok=True)
            with open(local, "wb") as handle:
                handle.write(body)
            return self.answer_json(200, self.account.metadata(path, local, False))

    # --- web host ---------------------------------------------------------------------------
    def web_get(self, raw_path, params, form, body):
        if raw_path != "/1/oauth/authorize":
            return self.error(404, "Unknown page")
        token = params.get("oauth_token", "")
        protocol = params.get("osx_protocol", "")
        with self.account.lock:
            request = self.account.request_tokens.get(token)
            if request is None:
                return self.answer(401, "<html><body>This link has expired.</body></html>", "text/html")
            # The scripted user approves at once.
            request["authorized"] = True
        if not protocol:
            return self.answer(200, "<html><body>Access granted.</body></html>", "text/html")
        target = "%s://1/connect?oauth_token=%s&uid=4711" % (protocol, token)
        return self.answer(302, "", "text/html", [("Location", target)])


def serve(account, role):
    handler = type("%sHandler" % role.capitalize(), (Handler,), {"account": account, "host_role": role})
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, name=role)
    thread.start()
    return server, thread


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--folder", required=True)
    parser.add_argument("--ports-file", required=True)
    parser.add_argument("--consumer-key", default="w3k8pz2mq7hv5xd")
    parser.add_argument("--consumer-secret", default="r6t2nj9cf4ub8ya")
    options = parser.parse_args()
    os.makedirs(options.folder, exist_ok=True)
    account = Account(options.folder, options.consumer_key, options.consumer_secret)
    servers = [(role, *serve(account, role)) for role in ("api", "content", "web")]
    temporary = options.ports_file + ".tmp"
    with open(temporary, "w") as handle:
        for role, server, _ in servers:
            handle.write("%s=%d\n" % (role, server.server_address[1]))
    os.replace(temporary, options.ports_file)

    stopped = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopped.set())
    signal.signal(signal.SIGINT, lambda *_: stopped.set())
    stopped.wait()
    for _, server, thread in servers:
        server.shutdown()
        thread.join()
        server.server_close()


if __name__ == "__main__":
    main()
