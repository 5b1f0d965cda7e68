#!/usr/bin/env python3
"""Extract the message catalogue's row list from a Markdown file into the data file the build compiles.

Usage: extract_rows.py ROW_LIST.md [OUTPUT]   (OUTPUT defaults to runtime/catalogue/listed_rows.txt)

The rows are read, never typed: their texts carry ideographic spaces, half-width katakana, full-width forms,
CR LF pairs and blanks at either end that a hand copy would lose. Only the row lists of the sections titled
"Message catalogue rows ..." are read, and in each only up to its edge-case notes, whose bullets quote keys too.
"""

import os
import re
import sys

# The escapes the row list uses; any other backslash pair means the list changed its notation and the rows
# would be read wrong, so the script stops instead of guessing.
UNESCAPES = {"r": "\r", "n": "\n", "\\": "\\", '"': '"'}
ESCAPES = {value: "\\" + name for name, value in UNESCAPES.items()}

SECTION = re.compile(r"^# .*: Message catalogue rows\b")
ROWS_END = "**Edge cases worth testing**"
ARROW = " \u2192 "
KEY_ITSELF = "the key itself"
IMPLEMENTERS = "(English text: the implementer's)"

HEADER = """\
# The message catalogue's listed rows, written by tools/catalogue-rows/extract_rows.py from the row list: do not
# edit by hand. One row a line, in the list's order, UTF-8, texts quoted with the escapes \\r \\n \\\\ \\":
#   "key" -> "English text"    the list gives the English text
#   "key" = key                the row keeps its key in English
#   "key"                      the English text is ours (english_texts.txt)
"""


class RowListError(Exception):
    pass


def read_quoted(line, start, where):
    """The unescaped text of the quoted string opening at line[start], and the index after its closing quote."""
    if start >= len(line) or line[start] != '"':
        raise RowListError(f"{where}: a quoted text was expected")
    text = []
    i = start + 1
    while i < len(line):
        c = line[i]
        if c == '"':
            return "".join(text), i + 1
        if c == "\\":
            name = line[i + 1] if i + 1 < len(line) else ""
            if name not in UNESCAPES:
                raise RowListError(f"{where}: unknown escape \\{name}")
            text.append(UNESCAPES[name])
            i += 2
            continue
        text.append(c)
        i += 1
    raise RowListError(f"{where}: unterminated quoted text")


def escape(text):
    return '"' + "".join(ESCAPES.get(c, c) for c in text) + '"'


def parse_row(line, where):
    """(key, english) of one row line; english is a text, KEY_ITSELF, or None when it is ours."""
    key, end = read_quoted(line, 2, where)
    rest = line[end:]
    if rest == "" or rest == " " + IMPLEMENTERS:
        return key, None
    if rest == ARROW + KEY_ITSELF:
        return key, KEY_ITSELF
    if rest.startswith(ARROW + '"'):
        english, end = read_quoted(rest, len(ARROW), where)
        if rest[end:] != "":
            raise RowListError(f"{where}: text after the English text: {rest[end:]!r}")
        return key, english
    raise RowListError(f"{where}: unexpected row ending {rest!r}")


def read_rows(path):
    with open(path, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    rows = []
    in_section = False
    in_rows = False
    for number, line in enumerate(lines, 1):
        if line.endswith("\r"):
            raise RowListError(f"{path}:{number}: CR at a line end: the row list must use LF line ends")
        if line.startswith("# "):
            in_section = bool(SECTION.match(line))
            in_rows = in_section
            continue
        if line.strip() == ROWS_END:
            in_rows = False
            continue
        if in_section and in_rows and line.startswith('- "'):
            rows.append(parse_row(line, f"{path}:{number}"))
    return rows


def render(rows):
    out = [HEADER]
    for key, english in rows:
        if english is None:
            out.append(escape(key) + "\n")
        elif english == KEY_ITSELF:
            out.append(escape(key) + " = key\n")
        else:
            out.append(escape(key) + " -> " + escape(english) + "\n")
    return "".join(out)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    output = argv[2] if len(argv) == 3 else os.path.join(here, "..", "..", "runtime", "catalogue", "listed_rows.txt")
    try:
        rows = read_rows(argv[1])
    except (RowListError, OSError, UnicodeDecodeError) as error:
        print(f"extract_rows: {error}", file=sys.stderr)
        return 1
    keys = [key for key, _ in rows]
    twice = sorted({key for key in keys if keys.count(key) > 1})
    if twice:
        print(f"extract_rows: keys listed twice: {twice}", file=sys.stderr)
        return 1
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(render(rows))
    given = sum(1 for _, english in rows if english is not None)
    print(f"extract_rows: {len(rows)} rows ({given} with their English given) -> {os.path.normpath(output)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
