#!/usr/bin/env python3
"""Lists the functions (and top-level brace tables) of the project's own code longer than a limit.

    scripts/long-functions.py [LIMIT] [FILE ...]

LIMIT defaults to 80 lines, counted from the first line of the declaration to the closing brace.
Without files it reads core/, transports/, storage/, cli/ and lockvalewin/ from the repository.
It matches braces over the text with comments, strings and preprocessor lines blanked out, which
is exact enough for code formatted by the project's .clang-format and needs no build.
"""
import pathlib
import re
import sys

AREAS = ("core", "transports", "storage", "cli", "lockvalewin")
SCOPE = re.compile(r'\b(namespace|class|struct|union|enum)\b[^()]*$|^extern\b')
CONTROL = re.compile(r'\b(if|for|while|switch|catch|do|else|try)\s*$')
RAW_STRING = re.compile(r'(?:u8|u|U|L)?R"([^(\s]*)\(')


def blank(text):
    return re.sub(r'[^\n]', ' ', text)


def strip(src):
    """The source with comments, string and character literals and preprocessor lines blanked."""
    out = []
    i, n = 0, len(src)
    line_start = True
    while i < n:
        c = src[i]
        if src.startswith('//', i) or (c == '#' and line_start):
            j = i
            while True:  # a preprocessor line may go on after a backslash
                k = src.find('\n', j)
                k = n if k < 0 else k
                if c == '#' and k > 0 and src[k - 1] == '\\':
                    j = k + 1
                    continue
                break
            out.append(blank(src[i:k]))
            i = k
            continue
        if src.startswith('/*', i):
            j = src.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(src[i:j]))
            i = j
            continue
        raw = RAW_STRING.match(src, i)
        if raw and (i == 0 or not (src[i - 1].isalnum() or src[i - 1] == '_')):
            end = ')' + raw.group(1) + '"'
            j = src.find(end, raw.end())
            j = n if j < 0 else j + len(end)
            out.append(blank(src[i:j]))
            i = j
            continue
        if c in '"\'':
            k = i
            while k > 0 and (src[k - 1].isalnum() or src[k - 1] in "_'."):
                k -= 1
            if c == "'" and k < i and src[k].isdigit():  # a digit separator: 1'000
                out.append(' ')
                i += 1
                continue
            j = i + 1
            while j < n and src[j] != c:
                j += 2 if src[j] == '\\' else 1
            j += 1
            out.append(c + blank(src[i + 1:j - 1]) + c)
            i = j
            continue
        out.append(c)
        if c == '\n':
            line_start = True
        elif not c.isspace():
            line_start = False
        i += 1
    return ''.join(out)


def bodies(text):
    """(start, end, header) of every function body and top-level brace outside other bodies."""
    stack = []  # (kind, header start, header)
    header_from = 0
    found = []
    for m in re.finditer(r'[{};]', text):
        p = m.start()
        at_scope = all(kind == 'scope' for kind, _, _ in stack)
        if m.group() == '{':
            raw = text[header_from:p]
            header = raw.strip()
            if SCOPE.search(header):
                kind = 'scope'
            elif at_scope and ')' in header and not header.endswith('=') and not CONTROL.search(header.split(')')[0]):
                kind = 'function'
            else:
                kind = 'other'
            stack.append((kind, header_from + len(raw) - len(raw.lstrip()), header))
            header_from = p + 1
        elif m.group() == '}':
            if stack:
                kind, start, header = stack.pop()
                if kind != 'scope' and all(k == 'scope' for k, _, _ in stack):
                    found.append((start, p, header))
            header_from = p + 1
        elif at_scope:
            header_from = p + 1
    return found


def main():
    args = sys.argv[1:]
    limit = int(args.pop(0)) if args and args[0].isdigit() else 80
    root = pathlib.Path(__file__).resolve().parent.parent
    files = [pathlib.Path(a) for a in args] or sorted(
        f for area in AREAS for f in (root / area).rglob('*') if f.suffix in ('.cpp', '.h'))
    rows = []
    for path in files:
        text = strip(path.read_text(errors='replace'))
        for start, end, header in bodies(text):
            first = text.count('\n', 0, start) + 1
            lines = text.count('\n', 0, end) + 2 - first
            if lines > limit:
                name = re.sub(r'\s+', ' ', re.split(r'[(=]', header)[0]).strip().split(' ')[-1]
                shown = path.relative_to(root) if path.is_absolute() and root in path.parents else path
                rows.append((lines, f'{shown}:{first}', name))
    for lines, where, name in sorted(rows, reverse=True):
        print(f'{lines:5d}  {where}  {name}')


if __name__ == '__main__':
    main()
