"""Hostile PDF inputs, one table: trees and chains deep enough to exhaust a
recursive reader's stack, loops, lying counts and offsets, broken object
streams, odd contents and boxes, rotations and units out of range.

Each shape is a few lines of raw PDF written here. Every case runs with
actions B and C, in both output modes, under an address-space limit of
2 GiB (not in the sanitizer build, whose shadow memory needs more) and a
timeout of 10 s; it must end with status 0 and a book that `qpdf --check`
passes with the expected number of sides, whose boxes, turns and units are
valid numbers and which, rendered by pdftoppm, shows the page where it has
something to show; or with status 1 and one error line naming the file. No
signal ends a run, no temporary is left and the earlier files stay as they
were.
"""
import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import gsutil
import pdfutil
import qstest

def pdf(objects, root=1, trailer=b"", header=b"%PDF-1.5\n"):
    """Objects {number: body bytes} with a classic xref table."""
    out = bytearray(header)
    offsets = {}
    for num in sorted(objects):
        offsets[num] = len(out)
        out += b"%d 0 obj\n" % num + objects[num] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for num in range(1, size):
        if num in offsets:
            out += b"%010d 00000 n \n" % offsets[num]
        else:
            out += b"0000000000 65535 f \n"
    out += b"trailer\n<< /Size %d /Root %d 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (
        size, root, trailer, xref)
    return bytes(out)


def stream(data, extra=b""):
    return b"<< /Length %d %s>>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def one_page(page_keys=b"/MediaBox [0 0 612 792]", pages_keys=b"", more=None):
    """A document of one page whose dictionary has `page_keys` besides
    /Type and /Parent (4 0 R is a small content stream)."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 %s>>" % pages_keys,
            3: b"<< /Type /Page /Parent 2 0 R %s%s >>" % (
                b"" if b"/Contents" in page_keys else b"/Contents 4 0 R ", page_keys),
            4: stream(b"0 0 1 rg 100 100 200 300 re f")}
    objs.update(more or {})
    return pdf(objs)


def pages(kids, count=None, more=None):
    """A flat tree over `kids` (bytes of the /Kids array); 3 0 R and 5 0 R
    are pages."""
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [%s] /Count %s >>" % (
                kids, count if count is not None else b"2"),
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
            4: stream(b"0 0 1 rg 100 100 200 300 re f"),
            5: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"}
    objs.update(more or {})
    return pdf(objs)


def deep_tree(depth):
    """A page at the bottom of `depth` nested /Pages nodes."""
    objs = {1: b"<< /Type /Catalog /Pages 10 0 R >>"}
    for i in range(depth):
        n = 10 + i
        objs[n] = b"<< /Type /Pages /Kids [%d 0 R] /Count 1 >>" % (n + 1)
    objs[10 + depth] = (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] >>"
                        % (9 + depth))
    return pdf(objs)


def nested(opening, closing, depth, closed):
    body = opening * depth + (closing * depth if closed else b"")
    return one_page(b"/MediaBox [0 0 612 792] /Deep " + body)


def chain(start, depth, end):
    """Objects start, start+1, ... each only a reference to the next; the
    last is `end`."""
    objs = {start + i: b"%d 0 R" % (start + i + 1) for i in range(depth)}
    objs[start + depth] = end
    return objs


def form_chain(length):
    """Each form XObject draws the next; the page draws the first."""
    objs = {}
    for i in range(length):
        n = 10 + i
        objs[n] = stream(b"/X Do", b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                   b"/Resources << /XObject << /X %d 0 R >> >> " % (n + 1))
    objs[10 + length] = stream(b"0 0 1 rg 0 0 10 10 re f",
                               b"/Type /XObject /Subtype /Form /BBox [0 0 612 792] ")
    return one_page(b"/MediaBox [0 0 612 792] /Resources << /XObject << /X 10 0 R >> >> "
                    b"/Contents 5 0 R",
                    more={**objs, 5: stream(b"/X Do")})


def xref_stream_doc(w=b"[1 4 2]", index=None, prev=None, size=None):
    """Three objects and an xref stream (object 5) listing them."""
    body = [b"%PDF-1.5\n"]
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}
    offsets = {}
    pos = len(body[0])
    for n, b in objs.items():
        offsets[n] = pos
        chunk = b"%d 0 obj\n" % n + b + b"\nendobj\n"
        body.append(chunk)
        pos += len(chunk)
    xref_at = pos
    rows = b"\x00\x00\x00\x00\x00\xff\xff"
    for n in (1, 2, 3):
        rows += b"\x01" + offsets[n].to_bytes(4, "big") + b"\x00\x00"
    rows += b"\x01" + xref_at.to_bytes(4, "big") + b"\x00\x00"
    extra = b"/Type /XRef /Size %s /Root 1 0 R /W %s " % (size or b"5", w)
    if index is not None:
        extra += b"/Index " + index + b" "
    if prev is not None:
        extra += b"/Prev " + (b"%d" % xref_at if prev == "self" else prev) + b" "
    body.append(b"5 0 obj\n" + stream(rows, extra) + b"\nendobj\n")
    body.append(b"startxref\n%d\n%%%%EOF\n" % xref_at)
    return b"".join(body)


def xref_prev_pair(doc):
    """Two xref sections whose /Prev entries name each other."""
    at = doc.index(b"xref\n")
    table = doc[at:doc.index(b"trailer", at)]
    size = b"/Size %d" % (table.count(b"\n") - 2)
    first = at
    second = first + len(table) + len(b"trailer\n<< %s /Root 1 0 R /Prev %010d >>\n" % (size, 0))
    out = doc[:at]
    for prev in (second, first):
        out += table + b"trailer\n<< %s /Root 1 0 R /Prev %010d >>\n" % (size, prev)
    return out + b"startxref\n%d\n%%%%EOF\n" % second


def object_stream(objects, n=None, first=None, extends=b""):
    """Objects 10.. of `objects` {number: body} in object stream 20."""
    head = b""
    data = b""
    for num, body in objects.items():
        head += b"%d %d " % (num, len(data))
        data += body + b" "
    content = head + data
    extra = b"/Type /ObjStm /N %s /First %s %s" % (
        n if n is not None else b"%d" % len(objects),
        first if first is not None else b"%d" % len(head), extends)
    return stream(content, extra)


def objstm_doc(stm_objects, **kw):
    """A page whose content stream is object 10 inside object stream 20,
    with an xref stream that says so."""
    body = bytearray(b"%PDF-1.5\n")
    objs = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 10 0 R >>",
            20: object_stream(stm_objects, **kw)}
    offsets = {}
    for n, b in objs.items():
        offsets[n] = len(body)
        body += b"%d 0 obj\n" % n + b + b"\nendobj\n"
    xref_at = len(body)
    rows = b""
    for num in range(0, 22):
        if num in offsets:
            rows += b"\x01" + offsets[num].to_bytes(4, "big") + b"\x00"
        elif num in stm_objects:
            rows += b"\x02" + (20).to_bytes(4, "big") + bytes([list(stm_objects).index(num)])
        elif num == 21:
            rows += b"\x01" + xref_at.to_bytes(4, "big") + b"\x00"
        else:
            rows += b"\x00" * 6
    body += b"21 0 obj\n" + stream(rows, b"/Type /XRef /Size 22 /Root 1 0 R /W [1 4 1] ")
    body += b"\nendobj\nstartxref\n%d\n%%%%EOF\n" % xref_at
    return bytes(body)


def contents(value, more=None):
    return one_page(b"/MediaBox [0 0 612 792] /Contents " + value, more=more)


def many_streams(count, same):
    more = {}
    refs = []
    for i in range(count):
        n = 10 if same else 10 + i
        more[n] = stream(b"0 0 1 rg %d 0 1 1 re f" % (i % 600))
        refs.append(b"%d 0 R" % n)
    return contents(b"[" + b" ".join(refs) + b"]", more)


def box(key, value, inherited=False):
    if inherited:
        return one_page(b"", pages_keys=b"/%s %s" % (key, value))
    keys = b"/%s %s" % (key, value)
    if key != b"MediaBox":
        keys = b"/MediaBox [0 0 612 792] " + keys
    return one_page(keys)


INT64_MAX = b"9223372036854775807"
INT64_MIN = b"-9223372036854775808"
# The library reads no exponent: large reals are written out.
E38 = b"1" + b"0" * 38 + b".0"
BEYOND = b"1" + b"0" * 400 + b".0"
TINY = b"0." + b"0" * 9 + b"1"

# What a case may end with: a book of so many pages (the default, one
# page), or an error (a regular expression of the line after "Error: ").
DEEP = r"PDF file `in\.pdf' is damaged: its page tree is nested too deeply\n"
DEEP_OBJECTS = r"PDF file `in\.pdf' is damaged: its objects are nested too deeply\n"
UNREADABLE = r"cannot read PDF file `in\.pdf': .+\n"
NO_PAGES = r"PDF file `in\.pdf' has no pages\n"
OUT_OF_RANGE = r"PDF file `in\.pdf' is damaged: the box of page 1 is out of range\n"


class Ends:
    def __init__(self, pages=None, error=None, out=None, ink=False, turned=False):
        self.pages = pages  # the input pages of the book, or None: no book
        self.error = error  # the pattern of the error, or None: no error
        self.out = out  # a pattern that standard output contains
        self.ink = ink  # the book shows the blue of the first page
        # The copy of the first page shows it turned a quarter: landscape.
        self.turned = turned


def book(pages=1, ink=True, turned=False):
    return Ends(pages=pages, ink=ink, turned=turned)


def error(pattern):
    return Ends(error=pattern)


def blanks(*numbers):
    """The warning of each page-tree entry left blank."""
    return "".join(r"Warning: PDF file `in\.pdf' is damaged: its page %d is not a page "
                   r"and is left blank\.\n" % n for n in numbers)


def cases():
    """(name, bytes, Ends)."""
    c = []
    # The program follows 256 levels.
    c.append(("page tree 256 deep", deep_tree(256), book(ink=False)))
    for depth in (257, 15000, 20000, 100000):
        c.append(("page tree %d deep" % depth, deep_tree(depth), error(DEEP)))
    for opening, closing, kind in ((b"[", b"]", "arrays"), (b"<<", b">>", "dictionaries")):
        for closed in (True, False):
            # The library gives up on the page, which is left blank.
            c.append(("%s nested 100000 deep, %s" % (kind, "closed" if closed else "unclosed"),
                      nested(opening, closing, 100000, closed), Ends(1, out=blanks(1))))
    c.append(("reference chain in /Resources",
              one_page(b"/MediaBox [0 0 612 792] /Resources 10 0 R",
                       more=chain(10, 100000, b"<< >>")), book()))
    c.append(("reference chain in a page key",
              one_page(b"/MediaBox 10 0 R", more=chain(10, 100000, b"[0 0 612 792]")), book()))
    for kind, link in (("dictionaries", b"<< /Next %d 0 R >>"), ("arrays", b"[%d 0 R]")):
        objs = {10 + i: link % (11 + i) for i in range(100000)}
        objs[100010] = b"<< >>"
        c.append(("chain of %s in /Resources" % kind,
                  one_page(b"/MediaBox [0 0 612 792] /Resources << /Deep 10 0 R >>", more=objs),
                  error(DEEP_OBJECTS)))
    for length in (10000, 15000):
        c.append(("form chain %d" % length, form_chain(length), error(DEEP_OBJECTS)))
    c += [
        ("kids loop to itself", pages(b"3 0 R 2 0 R"), error(UNREADABLE)),
        ("kids loop to an ancestor",
         pages(b"6 0 R", more={6: b"<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 2 0 R] /Count 2 >>"}),
         error(UNREADABLE)),
        ("kids loop to the catalog", pages(b"3 0 R 1 0 R"), Ends(2, out=blanks(2))),
        ("the same page twice", pages(b"3 0 R 3 0 R"), book(2)),
        ("a missing object among the kids", pages(b"3 0 R 99 0 R 5 0 R"), Ends(3, out=blanks(2))),
        ("a null among the kids", pages(b"3 0 R null 5 0 R"), Ends(3, out=blanks(2))),
        ("an integer and a string among the kids", pages(b"3 0 R 7 (x) 5 0 R"),
         Ends(4, out=blanks(2, 3))),
        ("a stream among the kids", pages(b"3 0 R 4 0 R 5 0 R"), Ends(3, out=blanks(2))),
        ("a font among the kids",
         pages(b"3 0 R 6 0 R", more={6: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}),
         Ends(2, out=blanks(2))),
        ("many entries that are not pages", pages(b"3 0 R" + b" null" * 1000),
         Ends(1001, out=blanks(2, 3, 4) + r"Warning: PDF file `in\.pdf' is damaged: 997 more "
              r"of its pages are not pages and are left blank\.\n")),
        ("kids not an array", pages(b"", more={2: b"<< /Type /Pages /Kids 3 0 R /Count 1 >>"}),
         error(NO_PAGES)),
        ("count huge", pages(b"3 0 R 5 0 R", b"99999999999"), book(2)),
        ("count negative", pages(b"3 0 R 5 0 R", b"-5"), book(2)),
        # The library cannot read the tree's root: no pages are left.
        ("count overflowing", pages(b"3 0 R 5 0 R", b"999999999999999999999999"), error(NO_PAGES)),
        ("count too small", pages(b"3 0 R 5 0 R", b"1"), book(2)),
        ("no pages", pages(b"", b"0"), error(NO_PAGES)),
    ]
    doc = one_page()
    xref = doc.index(b"xref\n")
    c += [
        ("xref /Prev to itself", doc.replace(b"/Root 1 0 R", b"/Root 1 0 R /Prev %d" % xref), book()),
        ("xref /Prev pair", xref_prev_pair(doc), book()),
        ("xref stream /Prev to itself", xref_stream_doc(prev="self"), book(ink=False)),
        ("startxref past the end", doc.replace(b"startxref\n%d" % xref, b"startxref\n99999999999"),
         book()),
        ("startxref negative", doc.replace(b"startxref\n%d" % xref, b"startxref\n-%d" % xref),
         book()),
        ("huge xref count", doc.replace(b"xref\n0 5\n", b"xref\n0 2000000000\n"), book()),
        ("xref stream /W out of range", xref_stream_doc(w=b"[1 99 2]"), error(UNREADABLE)),
        ("xref stream /W negative", xref_stream_doc(w=b"[1 -4 2]"), error(UNREADABLE)),
        ("xref stream /Index out of range", xref_stream_doc(index=b"[0 999999999999]"),
         error(UNREADABLE)),
        ("xref stream /Index negative", xref_stream_doc(index=b"[-5 5]"), error(UNREADABLE)),
        ("object stream that contains itself", objstm_doc({10: b"<< >>", 20: b"<< >>"}), book(ink=False)),
        ("object stream that extends itself",
         objstm_doc({10: b"<< >>"}, extends=b"/Extends 20 0 R"), book(ink=False)),
        ("nested object streams",
         objstm_doc({10: b"<< >>", 11: object_stream({12: b"<< >>"})}), book(ink=False)),
        ("object stream /N huge", objstm_doc({10: b"<< >>"}, n=b"2000000000"), book(ink=False)),
        ("object stream /First past the end", objstm_doc({10: b"<< >>"}, first=b"999999"), book(ink=False)),
    ]
    c += [
        ("contents missing", one_page(b"/MediaBox [0 0 612 792]", more={
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"}), book(ink=False)),
        ("contents of 10000 streams", many_streams(10000, False), book(ink=False)),
        ("contents of one stream 10000 times", many_streams(10000, True), book(ink=False)),
        ("contents an integer", contents(b"7"), book(ink=False)),
        ("contents a dictionary", contents(b"<< /Length 0 >>"), book(ink=False)),
        ("contents a string", contents(b"(0 0 m)"), book(ink=False)),
        ("contents a missing reference", contents(b"99 0 R"), book(ink=False)),
        ("contents a mixed array", contents(b"[4 0 R 7 (x) null 99 0 R << >> 4 0 R]"), book()),
        ("contents a self-referencing array", contents(b"10 0 R", more={10: b"[4 0 R 10 0 R]"}),
         book()),
    ]
    c += [
        ("media box missing", one_page(b""), book()),
        ("media box zero", box(b"MediaBox", b"[0 0 0 0]"), book()),
        # Corners in either order: the drawing lies outside this box.
        ("media box negative", box(b"MediaBox", b"[0 0 -612 -792]"), book(ink=False)),
        ("media box inverted", box(b"MediaBox", b"[612 792 0 0]"), book()),
        ("media box 1e38", box(b"MediaBox", b"[0 0 %s %s]" % (E38, E38)), error(OUT_OF_RANGE)),
        ("media box beyond a double", box(b"MediaBox", b"[0 0 %s 792]" % BEYOND), book()),
        ("media box int64 max", box(b"MediaBox", b"[0 0 %s 792]" % INT64_MAX), error(OUT_OF_RANGE)),
        ("media box int64 max, inherited",
         box(b"MediaBox", b"[0 0 %s 792]" % INT64_MAX, inherited=True), error(OUT_OF_RANGE)),
        ("media box wider than 14400", box(b"MediaBox", b"[0 0 14401 792]"), error(OUT_OF_RANGE)),
        ("media box of three numbers", box(b"MediaBox", b"[0 0 612]"), book()),
        ("media box of names", box(b"MediaBox", b"[/a /b /c /d]"), book()),
        ("media box an inherited loop",
         one_page(b"", pages_keys=b"/MediaBox 10 0 R", more={10: b"10 0 R"}), book()),
        ("parent loop, media box inherited",
         one_page(b"", pages_keys=b"/MediaBox [0 0 612 792] /Parent 2 0 R"), book()),
        # The catalog's tree is read, as viewers read it, not an ancestor's.
        ("stray parent above the root",
         one_page(b"", pages_keys=b"/MediaBox [0 0 612 792] /Parent 10 0 R",
                  more={10: b"<< /Type /Pages /Kids [] /Count 0 >>"}), book()),
        ("crop box outside the media box", box(b"CropBox", b"[1000 1000 2000 2000]"), book()),
        ("crop box zero", box(b"CropBox", b"[0 0 0 0]"), book()),
        ("crop box int64 max", box(b"CropBox", b"[0 0 %s %s]" % (INT64_MAX, INT64_MAX)), book()),
        ("trim box beyond a double", box(b"TrimBox", b"[0 0 %s 1]" % BEYOND), book()),
    ]
    for name, value in (("45", b"45"), ("1e30", b"1" + b"0" * 30 + b".0"),
                        ("int64 max", INT64_MAX), ("int64 min", INT64_MIN),
                        ("-270", b"-270"), ("a name", b"/Ninety")):
        c.append(("rotate " + name, box(b"Rotate", value), book(turned=name == "-270")))
    # The library cannot read the page at all.
    c.append(("rotate overflowing", box(b"Rotate", b"99999999999999999999999"),
              Ends(1, out=blanks(1))))
    for name, value in (("0", b"0"), ("negative", b"-2"), ("1e38", E38),
                        ("beyond a double", BEYOND), ("1e-10", TINY)):
        c.append(("user unit " + name, box(b"UserUnit", value), book()))
    return c


def book_pages(pages, action, one_file):
    """The pages of each output of a book of `pages` input pages: a side
    each, or a copied page each."""
    sheets = len(qstest.page_order(action[1], pages))
    return [2 * sheets] if one_file else [sheets, sheets]


BOX_KEYS = ("/MediaBox", "/CropBox", "/BleedBox", "/TrimBox", "/ArtBox", "/BBox")
LARGEST_COORDINATE = 2 ** 31 - 1


def invalid_entries(path):
    """What is not valid in the boxes, turns and units of a book's objects,
    as qpdf reads them."""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if out.returncode != 0:
        return ["qpdf --json: %r" % out.stderr[-300:]]
    objects = json.loads(out.stdout)["qpdf"][1]

    def resolve(v):
        while isinstance(v, str) and re.fullmatch(r"\d+ \d+ R", v):
            v = objects.get("obj:" + v, {}).get("value")
        return v

    def number(v):
        return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)

    problems = []
    for name, obj in objects.items():
        d = obj.get("value") if "value" in obj else obj.get("stream", {}).get("dict")
        if not isinstance(d, dict):
            continue
        for key in BOX_KEYS:
            if key not in d:
                continue
            b = resolve(d[key])
            if not (isinstance(b, list) and len(b) == 4 and all(number(resolve(v)) for v in b)):
                problems.append("%s %s %r" % (name, key, b))
                continue
            b = [resolve(v) for v in b]
            side = max(abs(b[2] - b[0]), abs(b[3] - b[1]))
            if min(abs(b[2] - b[0]), abs(b[3] - b[1])) == 0 or side > 14400 or \
                    max(abs(v) for v in b) > LARGEST_COORDINATE:
                problems.append("%s %s %r" % (name, key, b))
        if d.get("/Type") == "/Page" and "/MediaBox" not in d:
            problems.append("%s has no /MediaBox" % name)
        if "/Rotate" in d and not (isinstance(resolve(d["/Rotate"]), int)
                                   and resolve(d["/Rotate"]) % 90 == 0):
            problems.append("%s /Rotate %r" % (name, d["/Rotate"]))
        if "/UserUnit" in d and not (number(resolve(d["/UserUnit"]))
                                     and resolve(d["/UserUnit"]) > 0):
            problems.append("%s /UserUnit %r" % (name, d["/UserUnit"]))
    return problems


def page_count(path):
    out = subprocess.run(["qpdf", "--show-npages", path], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    return int(out.stdout) if out.returncode == 0 else None


def sanitizer_build():
    cache = os.path.join(qstest.BUILD_DIR, "CMakeCache.txt")
    try:
        with open(cache) as f:
            return re.search(r"^QS_SANITIZE:BOOL=(ON|1|TRUE)$", f.read(), re.M) is not None
    except OSError:
        return False


EARLIER = b"an earlier file\n"


def shows_blue(side):
    return any(side.data[i] < 60 and side.data[i + 1] < 60 and side.data[i + 2] > 200
               for i in range(0, len(side.data), 3))


def check_book(folder, names, ends, action, one_file):
    problems = []
    inked = 0
    for n, want in zip(names, book_pages(ends.pages, action, one_file)):
        path = os.path.join(folder, n)
        check = subprocess.run(["qpdf", "--check", path], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        if check.returncode != 0:
            problems.append("qpdf --check %s: %s" % (n, check.stdout.decode("latin-1")[-600:]))
        got = page_count(path)
        if got != want:
            problems.append("%s has %s pages, not %d" % (n, got, want))
        problems += invalid_entries(path)
        if got:
            for side in pdfutil.render(path):
                if not shows_blue(side):
                    continue
                inked += 1
                if action == "-C" and (side.width > side.height) != ends.turned:
                    problems.append("%s shows the page %s" % (
                        n, "upright" if ends.turned else "turned"))
    if ends.ink and inked == 0:
        problems.append("the page is not shown")
    return problems


def run_case(data, ends, action, one_file):
    """The problems of one run, as a list of texts (empty when it is fine)."""
    folder = tempfile.mkdtemp(prefix="qs-hostile-")
    try:
        with open(os.path.join(folder, "in.pdf"), "wb") as f:
            f.write(data)
        earlier = ["psprint.pdf"] if one_file else ["psprint_1.pdf", "psprint_2.pdf"]
        # An earlier book stays until a new one is complete.
        for n in earlier:
            with open(os.path.join(folder, n), "wb") as f:
                f.write(EARLIER)
        cmd = [qstest.executable(qstest.A4_DUO), action] + (["-d"] if one_file else []) + ["in.pdf"]
        if not sanitizer_build():
            cmd = ["prlimit", "--as=2147483648", "--"] + cmd
        try:
            proc = subprocess.run(cmd, cwd=folder, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=10)
        except subprocess.TimeoutExpired:
            return ["no end within 10 s"]
        out, err = proc.stdout.decode("latin-1"), proc.stderr.decode("latin-1")
        problems = []
        if proc.returncode < 0:
            problems.append("ended by signal %d" % -proc.returncode)
        left = sorted(set(os.listdir(folder)) - {"in.pdf"} - set(earlier))
        if left:
            problems.append("left behind: %s" % left)
        with open(os.path.join(folder, "in.pdf"), "rb") as f:
            if f.read() != data:
                problems.append("the input changed")
        if proc.returncode == 0 and ends.pages is not None:
            if ends.out is not None and not re.search(ends.out, out):
                problems.append("standard output %r" % out[-600:])
            problems += check_book(folder, earlier, ends, action, one_file)
        elif proc.returncode == 1 and ends.error is not None:
            if not re.fullmatch("Error: " + ends.error, err):
                problems.append("message %r" % err)
            for n in earlier:
                with open(os.path.join(folder, n), "rb") as f:
                    if f.read() != EARLIER:
                        problems.append("%s changed" % n)
        else:
            problems.append("status %d: %r" % (proc.returncode, err[-400:]))
        return problems
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class HostileShapesTest(unittest.TestCase):

    def test_every_shape_ends_cleanly(self):
        gsutil.require(self, "qpdf", "prlimit", "pdftoppm")
        runs = [(name, data, ends, action, one_file)
                for name, data, ends in cases()
                for action in ("-B", "-C") for one_file in (False, True)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda r: run_case(*r[1:]), runs))
        for (name, _, _, action, one_file), problems in zip(runs, results):
            with self.subTest(shape=name, action=action, one_file=one_file):
                self.assertEqual(problems, [])


if __name__ == "__main__":
    unittest.main()
