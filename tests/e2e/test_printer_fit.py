"""How the books fit the printer: --flip, --second-pass, --back-shift, the
duplex hints and the test sheet, as the printed sheets show them.

Numbered pages (pdfutil: a grid of coloured cells per page, the same grid
drawn in PostScript for the PostScript books) are imposed and rendered,
PDF by pdftoppm, PostScript by Ghostscript. An option's output is compared
with the output of the same run without it: sides printed first stay as they
were, sides printed second come out turned, reversed or shifted.

The fold simulation is a printer: a duplex unit that flips the sheet on its
short or its long edge, or a second pass of two files that takes the stack
of the first as it is, reversed, turned, or both. It puts each sheet's two
printed faces together, folds, nests, cuts and stacks the sheets as the
bound book, the folder and the glued book are made, and reads the pages.
Each printer reads 1, 2, 3, ... upright only with the options that the
README's table prescribes for it, and with no other.
"""
import functools
import os
import re
import subprocess
import tempfile
import unittest

import gsutil
import pdfutil
import qstest

DPI = 20
SHIFT_DPI = 40

# Printers. A duplex unit: ("duplex", edge). A second pass of two files:
# ("manual", reversed, turned).
DUPLEX = [("duplex", "short"), ("duplex", "long")]
MANUAL = [("manual", r, t) for r in (False, True) for t in (False, True)]

# The options that fit each printer, as the README's table gives them.
FITTING = {
    ("duplex", "short"): (),
    ("duplex", "long"): ("--flip=long",),
    ("manual", False, False): (),
    ("manual", True, False): ("--second-pass=reversed",),
    ("manual", False, True): ("--second-pass=turned",),
    ("manual", True, True): ("--second-pass=reversed-turned",),
}


def paper_of(deliverable):
    return gsutil.A4 if deliverable.startswith("quirestitch-a4") else gsutil.LETTER


def numbered_ps(count, paper):
    """The pages of pdfutil.numbered_pdf as a DSC document of the paper's
    size."""
    box = (0, 0, paper[0] * 72, paper[1] * 72)
    bodies = []
    for k in range(1, count + 1):
        ops = pdfutil.page_content(k, box).decode()
        ops = ops.replace(" rg ", " setrgbcolor ").replace(" re f", " rectfill")
        bodies.append(ops.encode() + b"showpage\n")
    return qstest.document(bodies, creator="numbered pages")


def input_of(fmt, count, paper):
    """The numbered document of a format: "ps", "pdf", or "pdf/90", a PDF
    whose pages are turned by /Rotate 90 (drawn for a landscape box)."""
    size = (paper[0] * 72, paper[1] * 72)
    if fmt == "pdf":
        return {"in.pdf": pdfutil.numbered_pdf(count, size)}
    if fmt == "pdf/90":
        return {"in.pdf": pdfutil.numbered_pdf(
            count, pages=[((0, 0, size[1], size[0]), None, 90)] * count)}
    return {"in.ps": numbered_ps(count, paper)}


def render_file(data, fmt, paper, dpi):
    if fmt == "pdf":
        return pdfutil.render(data, dpi)
    with tempfile.NamedTemporaryFile(suffix=".ps") as f:
        f.write(data)
        f.flush()
        return gsutil.render(f.name, paper, dpi)


class Book:
    """One run on numbered pages and its rendered files."""

    def __init__(self, deliverable, fmt, args, count, dpi=DPI):
        self.deliverable, self.args, self.count = deliverable, args, count
        self.fmt = fmt.split("/")[0]
        self.paper = paper_of(deliverable)
        self.dpi = dpi
        self.result = qstest.run(args + ["in." + self.fmt], deliverable=deliverable,
                                 inputs=input_of(fmt, count, self.paper))
        self.sides = {name: render_file(data, fmt, self.paper, dpi)
                      for name, data in self.result.files.items()}

    def one_file(self):
        return "psprint." + self.fmt in self.sides

    def first_and_second(self):
        """The sides printed first and those printed second, each in the
        order of their file."""
        if self.one_file():
            sides = self.sides["psprint." + self.fmt]
            return sides[0::2], sides[1::2]
        return self.sides["psprint_1." + self.fmt], self.sides["psprint_2." + self.fmt]

    def halves(self, side):
        return tuple(pdfutil.read_half(side, self.paper, right, self.count, self.dpi)
                     for right in (False, True))


class Outcomes:
    """Runs every book of a table at once, in threads, each once."""

    def __init__(self):
        self.books = {}

    def start(self, keys):
        self.books.update(qstest.in_parallel(
            {k: functools.partial(Book, *k[:2], list(k[2]), *k[3:])
             for k in set(keys) if k not in self.books}))

    def get(self, key):
        b = self.books[key]
        if isinstance(b, Exception):
            raise b
        return b


def turned(side):
    """The side turned by 180 degrees."""
    px = [side.data[i:i + 3] for i in range(0, len(side.data), 3)]
    return gsutil.Side(side.width, side.height, b"".join(reversed(px)))


def mismatched_blocks(a, b, block=8, limit=40):
    """Blocks of block by block pixels in which some colour's mean differs
    by more than `limit` between two sides of one size: an edge moved by a
    pixel changes none, a turned grid of cells most."""
    assert (a.width, a.height) == (b.width, b.height)
    n = 0
    for by in range(0, a.height - block + 1, block):
        for bx in range(0, a.width - block + 1, block):
            for c in range(3):
                d = 0
                for y in range(by, by + block):
                    row = 3 * (y * a.width + bx) + c
                    d += sum(a.data[row:row + 3 * block:3]) - sum(b.data[row:row + 3 * block:3])
                if abs(d) > limit * block * block:
                    n += 1
                    break
    return n


def ink_box(side):
    """Left, top, right and bottom pixel of what is not white; None for a
    blank side."""
    row = 3 * side.width
    ys = [y for y in range(side.height)
          if side.data[y * row:(y + 1) * row] != b"\xff" * row]
    if not ys:
        return None
    xs = [x for x in range(side.width)
          if any(side.rgb(x, y) != b"\xff\xff\xff" for y in ys)]
    return (min(xs), min(ys), max(xs), max(ys))


# The sides printed second of an output against those of the same run
# without the option: (their order reversed, each turned).
EFFECTS = {
    "--flip=long": (False, True),
    "--second-pass=reversed": (True, False),
    "--second-pass=turned": (False, True),
    "--second-pass=reversed-turned": (True, True),
}
# Copied pages (C) are portrait: a long-edge flip prints their backs
# upright, a short-edge flip turns them.
COPY_EFFECTS = dict(EFFECTS, **{"--flip=long": (False, False), "--flip=short": (False, True)})

# (deliverable, format, flags of the run, pages)
EFFECT_RUNS = [
    (qstest.A4_DUO, "pdf", ("-B", "-s1"), 12),
    (qstest.A4_DUO, "ps", ("-F", "-d"), 10),
    (qstest.LETTER_SOLO, "ps", ("-B",), 9),
    (qstest.LETTER_SOLO, "pdf", ("-G", "-2"), 7),
    (qstest.A4_SOLO, "pdf", ("-C", "-2"), 5),
    (qstest.LETTER_DUO, "pdf/90", ("-C",), 4),
    (qstest.LETTER_DUO, "ps", ("-C",), 6),
    (qstest.LETTER_DUO, "ps", ("-C", "-d"), 4),
    (qstest.A4_SOLO, "ps", ("-G",), 8),
]


def effect_cases():
    for d, fmt, flags, count in EFFECT_RUNS:
        one_file = "-d" in flags or (d.endswith("solo") and "-2" not in flags)
        effects = COPY_EFFECTS if flags[0] == "-C" else EFFECTS
        for option, effect in effects.items():
            if one_file and option.startswith("--second-pass"):
                continue
            yield (d, fmt, flags, count), option, effect


# (deliverable, format, flags, back shift, its expected move on the device in
# inches to the right and down, as the device page comes out)
SHIFTS = [
    (qstest.A4_DUO, "pdf", ("-B", "-m-30"), "18pt,-9pt", (0.125, -0.25)),
    (qstest.A4_SOLO, "ps", ("-G", "-m-30"), "6.35mm,3.175mm", (-0.125, -0.25)),
    (qstest.LETTER_SOLO, "pdf", ("-F", "-m-30", "-y0.1"), "0.25,0.125", (-0.125, -0.25)),
    (qstest.LETTER_DUO, "ps", ("-B", "-m-40", "-s1"), "-0.25in,0", (0, 0.25)),
    # On a turned back side the shift is the side's own: it turns with it.
    (qstest.A4_SOLO, "pdf", ("-B", "-m-30", "--flip=long"), "18pt,-9pt", (-0.125, 0.25)),
]


class SecondPrintedSides(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.outcomes = Outcomes()
        keys = []
        for (d, fmt, flags, count), option, _ in effect_cases():
            keys += [(d, fmt, flags, count), (d, fmt, flags + (option,), count)]
        for d, fmt, flags, shift, _ in SHIFTS:
            keys += [(d, fmt, flags, 13, SHIFT_DPI),
                     (d, fmt, flags + ("--back-shift=" + shift,), 13, SHIFT_DPI)]
        cls.outcomes.start(keys)

    def setUp(self):
        gsutil.require(self, "gs", "pdftoppm", "qpdf")

    def assert_first_sides_unchanged(self, today, book):
        if book.one_file():
            self.assertEqual([s.data for s in book.first_and_second()[0]],
                             [s.data for s in today.first_and_second()[0]])
        else:
            name = "psprint_1." + book.fmt
            self.assertEqual(book.result.files[name], today.result.files[name])

    def test_turned_and_reversed(self):
        for run, option, (reverse, turn) in effect_cases():
            with self.subTest(run=run, option=option):
                today = self.outcomes.get(run)
                book = self.outcomes.get(run[:2] + (run[2] + (option,),) + run[3:])
                self.assertEqual((book.result.rc, today.result.rc), (0, 0), book.result.err)
                self.assert_first_sides_unchanged(today, book)
                want = today.first_and_second()[1]
                got = book.first_and_second()[1]
                self.assertGreater(len(want), 1 if reverse else 0)
                if reverse:
                    want = want[::-1]
                self.assertEqual(len(got), len(want))
                for k, (g, w) in enumerate(zip(got, want)):
                    if turn:
                        self.assertEqual(mismatched_blocks(g, turned(w)), 0, k)
                    else:
                        self.assertEqual(g.data, w.data, k)

    def test_back_shift_moves_only_the_sides_printed_second(self):
        for d, fmt, flags, shift, (right, down) in SHIFTS:
            with self.subTest(deliverable=d, flags=flags, shift=shift):
                today = self.outcomes.get((d, fmt, flags, 13, SHIFT_DPI))
                book = self.outcomes.get(
                    (d, fmt, flags + ("--back-shift=" + shift,), 13, SHIFT_DPI))
                self.assertEqual((book.result.rc, today.result.rc), (0, 0), book.result.err)
                self.assert_first_sides_unchanged(today, book)
                pairs = list(zip(today.first_and_second()[1], book.first_and_second()[1]))
                self.assertEqual(len(pairs), len(today.first_and_second()[1]))
                for k, (before, after) in enumerate(pairs):
                    a, b = ink_box(before), ink_box(after)
                    if a is None:
                        self.assertIsNone(b, k)
                        continue
                    move = (right * SHIFT_DPI, down * SHIFT_DPI)
                    for i in range(4):
                        self.assertLessEqual(abs(b[i] - a[i] - move[i % 2]), 1,
                                             "side %d: %r to %r" % (k, a, b))


# ---------------------------------------------------------------------------
# The fold simulation.

def turn_face(face):
    """A face's two halves, each (page, upside down) or None, after the face
    turns by 180 degrees in its plane: the halves change places."""
    def t(h):
        return None if h is None else (h[0], not h[1])
    return (t(face[1]), t(face[0]))


def sheets_printed(printer, first, second):
    """The sheets as (face printed first, other face), each face read as its
    halves, the other face as it lies after the sheet is turned over about
    its fold line (the convention of every two-up book)."""
    if printer[0] == "duplex":
        backs = second
        turn = printer[1] == "long"
    else:
        backs = second[::-1] if printer[1] else second
        turn = printer[2]
    if len(backs) != len(first):
        return None
    return [(a, turn_face(b) if turn else b) for a, b in zip(first, backs)]


def presentations(sheet):
    """The four ways of holding a sheet: either face first, either way up."""
    x, y = sheet
    for f, g in ((x, y), (y, x)):
        yield f, g
        yield turn_face(f), turn_face(g)


def upright(halves):
    """The page numbers when every half shows its page upright, else None."""
    if any(h is None or h[1] for h in halves):
        return None
    return [h[0] for h in halves]


def best(sheet, reading):
    """The pages of the sheet in the order `reading` takes them, held the
    way that shows them upright, lowest first page first; None if no way."""
    ways = [upright(reading(f, g)) for f, g in presentations(sheet)]
    ways = [w for w in ways if w is not None]
    return min(ways) if ways else None


def folio(x, y):
    """A sheet folded with face x outside: cover, inside left, inside right,
    back."""
    return [x[1], y[0], y[1], x[0]]


def read_bound(sheets, per_signature):
    """Folded sheets, each signature's first printed sheet innermost."""
    pages = []
    for s in range(0, len(sheets), per_signature or len(sheets)):
        folios = [best(sh, folio) for sh in sheets[s:s + (per_signature or len(sheets))]]
        if None in folios:
            return None
        outer_first = folios[::-1]
        pages += [p for f in outer_first for p in f[:2]]
        pages += [p for f in folios for p in f[2:]]
    return pages


def read_folder(sheets):
    """Each sheet read side by side: one face, then the other."""
    pages = []
    for sh in sheets:
        p = best(sh, lambda x, y: [x[0], x[1], y[0], y[1]])
        if p is None:
            return None
        pages += p
    return pages


def read_glued(sheets):
    """Every sheet cut at the fold: the stack of left leaves on the stack of
    right leaves. A leaf is a half of one face and what lies behind it."""
    held = []
    for sh in sheets:
        p = best(sh, lambda x, y: [x[0], y[1], x[1], y[0]])
        if p is None:
            return None
        held.append(p)
    return [p for h in held for p in h[:2]] + [p for h in held for p in h[2:]]


def read_book(action, per_signature, sheets):
    if sheets is None:
        return None
    if action == "B":
        return read_bound(sheets, per_signature)
    return read_folder(sheets) if action == "F" else read_glued(sheets)


# (deliverable, format, action flags, pages, sheets a signature for B);
# a deliverable's mode is chosen by -d and -2.
FOLDS = [
    (qstest.A4_DUO, "pdf", ("-B", "-b0", "-a0", "-s0"), 12, 0),
    (qstest.LETTER_SOLO, "ps", ("-B", "-b0", "-a0", "-s0"), 8, 0),
    (qstest.LETTER_DUO, "pdf", ("-B", "-b0", "-a0", "-s1"), 12, 1),
    (qstest.A4_SOLO, "ps", ("-B", "-b0", "-a0", "-s1"), 8, 1),
    (qstest.A4_SOLO, "pdf", ("-F",), 8, 0),
    (qstest.LETTER_DUO, "ps", ("-F",), 12, 0),
    (qstest.LETTER_SOLO, "pdf", ("-G",), 12, 0),
    (qstest.A4_DUO, "ps", ("-G",), 8, 0),
]


def fold_runs():
    """Every book of FOLDS with the options of every printer of its mode,
    each printed by every printer of that mode."""
    for d, fmt, flags, count, per in FOLDS:
        for mode, printers in (("-d", DUPLEX), ("-2", MANUAL)):
            for options in sorted({FITTING[p] for p in printers}):
                key = (d, fmt, flags + (mode,) + options, count)
                for printer in printers:
                    yield key, flags[0][1], per, printer, FITTING[printer] == options


class FoldSimulation(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.outcomes = Outcomes()
        cls.outcomes.start([k for k, *_ in fold_runs()])

    def setUp(self):
        gsutil.require(self, "gs", "pdftoppm", "qpdf")

    def test_books_read_right_exactly_with_the_fitting_options(self):
        for key, action, per, printer, fits in fold_runs():
            with self.subTest(book=key, printer=printer):
                book = self.outcomes.get(key)
                self.assertEqual(book.result.rc, 0, book.result.err)
                first, second = book.first_and_second()
                read = [[book.halves(s) for s in f] for f in (first, second)]
                pages = read_book(action, per, sheets_printed(printer, *read))
                if fits:
                    self.assertEqual(pages, list(range(1, book.count + 1)))
                else:
                    self.assertNotEqual(pages, list(range(1, book.count + 1)))


# ---------------------------------------------------------------------------
# Duplex hints.

def catalog(pdf):
    """The document catalog as qpdf shows it."""
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(pdf)
        f.flush()
        root = subprocess.run(["qpdf", "--show-object=trailer", f.name],
                              stdout=subprocess.PIPE, check=True).stdout
        ref = re.search(rb"/Root (\d+) 0 R", root).group(1).decode()
        return subprocess.run(["qpdf", "--show-object=" + ref, f.name],
                              stdout=subprocess.PIPE, check=True).stdout


def setpagedevice_calls(ps):
    """The dictionaries the document hands to setpagedevice, as Ghostscript
    runs it: (Duplex, Tumble) each."""
    with tempfile.NamedTemporaryFile(suffix=".ps") as f:
        f.write(ps)
        f.flush()
        out = gsutil.gs(["-dNODISPLAY", "-c",
                         "/setpagedevice { dup /Duplex get =only ( ) print"
                         " /Tumble get = } def", "-f", f.name])
    return [tuple(line.split()) for line in out.decode().splitlines()]


NO_SETUP = (b"%!PS-Adobe-3.0\n%%Pages: 2\n%%EndComments\n%%EndProlog\n"
            b"%%Page: 1 1\nshowpage\n%%Page: 2 2\nshowpage\n%%Trailer\n")
OWN_SETUP = qstest.document([b"showpage\n"] * 2, setup=b"/own-setup true def\n")

# (deliverable, flags, PDF viewer preference, PostScript Tumble)
HINTS = [
    (qstest.A4_SOLO, ("-B", "--flip=long"), b"/DuplexFlipLongEdge", "false"),
    (qstest.A4_DUO, ("-F", "-d", "--flip=short"), b"/DuplexFlipShortEdge", "true"),
    (qstest.LETTER_SOLO, ("-C", "--flip", "long"), b"/DuplexFlipLongEdge", "false"),
    (qstest.LETTER_DUO, ("-G", "-d", "--flip=long", "--flip=short"),
     b"/DuplexFlipShortEdge", "true"),
    # Two files are printed one side at a time; without --flip nothing.
    (qstest.A4_DUO, ("-B", "--flip=long"), None, None),
    (qstest.LETTER_SOLO, ("-B", "-2", "--flip=short"), None, None),
    (qstest.A4_SOLO, ("-B",), None, None),
]


class DuplexHints(unittest.TestCase):

    def setUp(self):
        gsutil.require(self, "gs", "qpdf")

    def test_one_file_books_ask_for_the_flip_given(self):
        for d, flags, pdf_hint, tumble in HINTS:
            for name, data in (("in.pdf", pdfutil.numbered_pdf(2)), ("in.ps", OWN_SETUP),
                               ("in.ps", NO_SETUP)):
                with self.subTest(deliverable=d, flags=flags, input=data[:40]):
                    r = qstest.run(list(flags) + [name], deliverable=d, inputs={name: data})
                    self.assertEqual(r.rc, 0, r.err)
                    for out, data_out in r.files.items():
                        if out.endswith(".pdf"):
                            self.check_pdf(data_out, pdf_hint)
                        else:
                            self.check_ps(data_out, tumble, data is OWN_SETUP)

    def check_pdf(self, pdf, hint):
        root = catalog(pdf)
        if hint is None:
            self.assertNotIn(b"/ViewerPreferences", root)
        else:
            self.assertRegex(root, rb"/ViewerPreferences << /Duplex " + hint + rb" >>")
            self.assertTrue(pdf.startswith(b"%PDF-1.7"), pdf[:10])

    def check_ps(self, ps, tumble, own_setup):
        calls = setpagedevice_calls(ps)
        if tumble is None:
            self.assertEqual(calls, [])
            self.assertNotIn(b"Duplex", ps)
            return
        self.assertEqual(calls, [("true", tumble)])
        # In the setup section, the document's own setup before it.
        head = ps[:ps.index(b"\n%%Page:")]
        setup = head[head.index(b"%%EndProlog\n"):]
        self.assertRegex(setup, rb"^%%EndProlog\n%%BeginSetup\n(/own-setup true def\n)?\[\{\n"
                         rb"%%BeginFeature: \*Duplex Duplex(No)?Tumble\n.*\n"
                         rb"%%EndFeature\n\} stopped cleartomark\n%%EndSetup$")
        self.assertEqual(b"/own-setup" in setup, own_setup)
        # A printer without a duplex unit prints it as it is.
        with tempfile.NamedTemporaryFile(suffix=".ps") as f:
            f.write(ps)
            f.flush()
            gsutil.gs(["-sDEVICE=nullpage", f.name])
            gsutil.gs(["-sDEVICE=nullpage", "-c",
                       "/setpagedevice { /Duplex known { 1 0 idiv } if } def",
                       "-f", f.name])


if __name__ == "__main__":
    unittest.main()


# ---------------------------------------------------------------------------
# The test sheet.

_SPAN = re.compile(rb'<span bbox="(\d+) (\d+) (\d+) (\d+)"[^>]*>(.*?)</span>', re.S)
_CHARS = re.compile(rb'c="([^"]*)"')


def drawn_texts(data, fmt, paper):
    """Per printed side, its texts as Ghostscript draws them: (text, middle
    of the text from the top of the page in points, whether it runs down
    the page)."""
    with tempfile.NamedTemporaryFile(suffix="." + fmt) as f:
        f.write(data)
        f.flush()
        out = gsutil.gs(["-sDEVICE=txtwrite", "-dTextFormat=0", "-sOutputFile=-"]
                        + gsutil.paper_args(paper) + [f.name])
    sides = []
    for page in out.split(b"<page>")[1:]:
        texts = []
        for m in _SPAN.finditer(page):
            y0, y1 = int(m.group(2)), int(m.group(4))
            text = "".join(c.decode() for c in _CHARS.findall(m.group(5)))
            texts.append((text, (y0 + y1) / 2, y1 > y0))
        sides.append(texts)
    return sides


def dark(side, x, y):
    return sum(side.rgb(x, y)) < 300


def feed_arrow_points_up(side, half):
    """Whether the longest upright stroke on a half of a rendered side (its
    arrow to the edge that goes first) has its head at its upper end: the
    head is the wider end of the stroke."""
    rows = range(side.height // 2, side.height) if half == 0 else range(side.height // 2)
    best = (0, 0, 0)  # length, column, first row
    for x in range(side.width):
        run = 0
        for y in rows:
            run = run + 1 if dark(side, x, y) else 0
            if run > best[0]:
                best = (run, x, y - run + 1)
    length, x, top = best

    def width(y):
        left = right = x
        while left > 0 and dark(side, left - 1, y):
            left -= 1
        while right < side.width - 1 and dark(side, right + 1, y):
            right += 1
        return right - left + 1
    quarter = max(1, length // 4)
    upper = max(width(y) for y in range(top, top + quarter))
    lower = max(width(y) for y in range(top + length - quarter, top + length))
    assert max(upper, lower) >= 1.5 * min(upper, lower), (upper, lower, best)
    return upper > lower


LABEL = re.compile(r"^(first|back) side, (left|right) half$")

# (deliverable, options, files, first line of the report)
TEST_SHEETS = [
    (qstest.A4_DUO, ["--test-sheet"], ["psprint_1.pdf", "psprint_2.pdf"],
     b"`Quirestitch' produced the test sheet, the files `psprint_1.pdf' and `psprint_2.pdf'.\n"),
    (qstest.A4_SOLO, ["--test-sheet=ps"], ["psprint.ps"],
     b"`Quirestitch' produced the test sheet, one file `psprint.ps'.\n"),
    (qstest.LETTER_DUO, ["--test-sheet=ps", "-d", "--flip=long"], ["psprint.ps"], None),
    (qstest.LETTER_SOLO, ["--test-sheet", "--flip", "long", "-osheet"], ["sheet.pdf"],
     b"`Quirestitch' produced the test sheet, one file `sheet.pdf'.\n"),
    (qstest.LETTER_SOLO, ["--test-sheet", "-2", "--second-pass=turned"],
     ["psprint_1.pdf", "psprint_2.pdf"], None),
    (qstest.A4_DUO, ["--test-sheet=ps", "--second-pass=reversed-turned", "--flip=long"],
     ["psprint_1.ps", "psprint_2.ps"], None),
    (qstest.A4_DUO, ["--test-sheet=ps", "--rtl"], ["psprint_1.ps", "psprint_2.ps"], None),
    (qstest.A4_SOLO, ["--test-sheet", "-l", "-x5", "--back-shift=2,3"], ["psprint.pdf"], None),
    # The run's blank pages, signatures and selection make no other sheet.
    (qstest.LETTER_DUO, ["--test-sheet", "-b3", "-a5", "-s2", "-p2"],
     ["psprint_1.pdf", "psprint_2.pdf"], None),
]


class TestSheet(unittest.TestCase):

    def setUp(self):
        gsutil.require(self, "gs", "pdftoppm", "qpdf")

    def test_labels_tell_where_each_page_landed(self):
        fl, fr, bl, br = qstest.page_order("B", 4, ["-b0", "-a0", "-s0"])[0]
        for d, options, names, report in TEST_SHEETS:
            with self.subTest(deliverable=d, options=options):
                paper = paper_of(d)
                # Run as a copy: the test sheet is the one of a bound book.
                r = qstest.run(options, deliverable=d, name="copy", stdin=None)
                self.assertEqual((r.rc, r.err, sorted(r.files)), (0, b"", names))
                if report:
                    self.assertTrue(r.out.startswith(report), r.out)
                self.assertEqual(r.out.count(b"\n"), 2, r.out)
                one_file = len(names) == 1
                rtl = "--rtl" in options
                flip_long = "long" in options or "--flip=long" in options
                pass_turned = any(o.startswith("--second-pass=") and "turned" in o
                                  for o in options)
                front = [(fr, fl) if rtl else (fl, fr)]
                back = [(br, bl) if rtl else (bl, br)]
                files = gsutil.files_of_sides(front, back, one_file)
                sheet = {}
                for name, data in r.files.items():
                    fmt = name.rsplit(".", 1)[1]
                    psname = name.rsplit(".", 1)[0].replace("sheet", "psprint") + ".ps"
                    sides = drawn_texts(data, fmt, paper)
                    self.assertEqual(len(sides), len(files[psname]))
                    # Every arrow points to the top of its side as printed.
                    for k, side in enumerate(render_file(data, fmt, paper, SHIFT_DPI)):
                        self.assertEqual([feed_arrow_points_up(side, h) for h in (0, 1)],
                                         [True, True], (name, k))
                    for k, (texts, leaves) in enumerate(zip(sides, files[psname])):
                        second = (k % 2 == 1) if one_file else name.endswith("_2." + fmt)
                        side_turned = second and (flip_long != (pass_turned and not one_file))
                        upright, printed = self.read_side(texts, paper, side_turned,
                                                          second, "-l" in options)
                        self.assertEqual(upright, [leaves[0] + 1, leaves[1] + 1], (name, k))
                        sheet[second] = printed
                if not (rtl or "-l" in options):
                    # Folded, the sheet printed by its printer is a booklet.
                    printer = (("duplex", "long" if flip_long else "short") if one_file else
                               ("manual", "reversed" in str(options),
                                pass_turned != flip_long))
                    self.assertEqual(read_book("B", 0, sheets_printed(
                        printer, [sheet[False]], [sheet[True]])), [1, 2, 3, 4])

    def read_side(self, texts, paper, side_turned, second, left_down):
        """The leaf numbers of a side's halves as the side reads upright,
        and its halves as printed, (leaf, upside down) each; checked against
        the labels drawn on it."""
        upright, printed = [None, None], [None, None]
        numbers = [(t, y) for t, y, _ in texts if t in ("1", "2", "3", "4")]
        labels = [(LABEL.match(t), y, down) for t, y, down in texts if LABEL.match(t)]
        self.assertEqual((len(numbers), len(labels)), (2, 2), texts)
        for match, y, down in labels:
            lower = y > paper[1] * 36
            half = 0 if lower != side_turned else 1
            self.assertEqual(match.group(2), ("left", "right")[half], texts)
            self.assertEqual(match.group(1), "back" if second else "first", texts)
            page_turned = side_turned != (left_down and half == 0)
            self.assertEqual(down, page_turned, texts)
            number = [t for t, ny in numbers if (ny > paper[1] * 36) == lower]
            self.assertEqual(len(number), 1, texts)
            upright[half] = int(number[0])
            printed[0 if lower else 1] = (int(number[0]), down)
        return upright, printed
