"""Imposed sheets as Ghostscript prints them.

The test document's pages are filled with a colour that encodes the page
number and carry a black mark in their top left corner. Every output is
rasterised at low resolution; for every sheet side the colours tell which
page lies on the left half and which on the right, the mark tells whether it
is upright or upside down, and the painted area tells where it lies. The
expected orders come from the binding rules of each action (gsutil).

Every case runs twice: on the PostScript document, and on the same
document made a PDF of the paper's size by Ghostscript, whose books must
print the same pages at the same places.
"""
import concurrent.futures
import os
import shutil
import subprocess
import tempfile
import unittest

import gsutil
import qstest

DPI = 20
MM = 0.03937007874015748
LEVELS = (0, 51, 102, 153, 204)


def page_colour(p):
    """Page p (1 to 124) as three levels; black stays free for the mark."""
    return (LEVELS[p // 25 % 5], LEVELS[p // 5 % 5], LEVELS[p % 5])


COLOUR_PAGE = {bytes(page_colour(p)): p for p in range(1, 125)}
BLACK = b"\x00\x00\x00"
WHITE = b"\xff\xff\xff"


def colour_document(count, paper):
    """`count` pages of the paper's size, each filled with its colour and
    marked in its top left corner (a quarter of the height, 0.3 of the
    width)."""
    w, h = paper[0] * 72, paper[1] * 72
    bodies = []
    for p in range(1, count + 1):
        r, g, b = page_colour(p)
        bodies.append(
            b"%.5f %.5f %.5f setrgbcolor 0 0 %.4f %.4f rectfill\n"
            b"0 setgray 0 %.4f %.4f %.4f rectfill\nshowpage\n"
            % (r / 255, g / 255, b / 255, w, h, 0.75 * h, 0.3 * w, 0.25 * h))
    return qstest.document(bodies, creator="colour pages")


class Run:
    """One case: the deliverable, its arguments, and what they mean."""

    def __init__(self, name, deliverable, args, count):
        self.name = name
        self.deliverable = deliverable
        self.args = args
        self.count = count
        mm = deliverable.startswith("quirestitch-a4")
        self.paper = gsutil.A4 if mm else gsutil.LETTER
        self.one_file = deliverable.endswith("solo")
        self.action = args[0][1]
        self.before = self.after = 4 if self.action == "B" else 0
        self.per_signature = 20 if self.action == "B" else 0
        self.left_down = self.right_down = False
        self.m = self.g = self.x = self.y = 0.0
        unit = MM if mm else 1.0
        for a in args[1:]:
            flag, value = a[1], a[2:]
            if flag == "l":
                self.left_down = True
            elif flag == "r":
                self.right_down = True
            elif flag == "b":
                self.before = int(value)
            elif flag == "a":
                self.after = int(value)
            elif flag == "s":
                self.per_signature = 4 * int(value)
            elif flag == "m":
                self.m = float(value)
            elif flag in "gxy":
                setattr(self, flag, float(value) * unit)
            else:
                raise ValueError(a)

    def order_flags(self):
        return ["-b%d" % self.before, "-a%d" % self.after,
                "-s%d" % (self.per_signature // 4)]

    def sheets(self):
        return qstest.page_order(self.action, self.count, self.order_flags())

    def expected_files(self):
        """File name -> list of expected sides; a two-up side is a pair of
        (page number or None, upside down), a copied side a page number or
        None."""
        page = lambda i: i + 1 if 0 <= i < self.count else None
        if self.action == "C":
            pairs = qstest.page_order("C", self.count, self.order_flags())
            front = [page(a) for a, _ in pairs]
            back = [page(b) for _, b in pairs]
        else:
            def half(i, down):
                return (page(i), down and page(i) is not None)

            def side(a, b):
                return (half(a, self.left_down), half(b, self.right_down))
            front = [side(s[0], s[1]) for s in self.sheets()]
            back = [side(s[2], s[3]) for s in self.sheets()]
        return gsutil.files_of_sides(front, back, self.one_file)

    def page_boxes(self):
        """Where the left and right page should lie on a sheet side, as
        (left, top, right, bottom) in inches on the landscape side read with
        its left half on the left, measured from its top left corner."""
        w, h = self.paper
        smaller = min(w / h, 0.5 * h / w)
        s = (self.m + 100) * smaller / 100
        top = w / 2 - self.y - s * h / 2
        boxes = []
        for centre in (h / 4 - self.g / 2 + self.x,
                       3 * h / 4 + self.g / 2 + self.x):
            boxes.append((centre - s * w / 2, top, centre + s * w / 2,
                          top + s * h))
        return boxes


CASES = [
    Run("B A4 one file", qstest.A4_SOLO, ["-B"], 10),
    Run("B Letter two files, one sheet per signature", qstest.LETTER_DUO,
        ["-B", "-s1"], 9),
    Run("B A4 two files, uneven signatures", qstest.A4_DUO, ["-B", "-s2"], 25),
    Run("B A4 two files, single signature, right turned", qstest.A4_DUO,
        ["-B", "-s0", "-r"], 13),
    Run("B Letter one file, both turned, own blank pages", qstest.LETTER_SOLO,
        ["-B", "-l", "-r", "-b2", "-a0"], 6),
    Run("B Letter one file, smaller, gutter and shifts, left turned",
        qstest.LETTER_SOLO, ["-B", "-m-30", "-g0.5", "-x-0.2", "-y0.3", "-l"],
        4),
    Run("F A4 two files", qstest.A4_DUO, ["-F"], 7),
    Run("F Letter one file, left turned", qstest.LETTER_SOLO, ["-F", "-l"],
        10),
    Run("F Letter two files, smaller, gutter and shifts", qstest.LETTER_DUO,
        ["-F", "-m-10", "-g0.2", "-x0.1", "-y-0.2"], 8),
    Run("G Letter two files", qstest.LETTER_DUO, ["-G"], 10),
    Run("G A4 one file, right turned, blank pages after", qstest.A4_SOLO,
        ["-G", "-r", "-a3"], 5),
    Run("G A4 two files, smaller, gutter and shifts", qstest.A4_DUO,
        ["-G", "-m-20", "-g10", "-x5", "-y-4"], 6),
    Run("C A4 two files", qstest.A4_DUO, ["-C"], 5),
    Run("C Letter one file", qstest.LETTER_SOLO, ["-C"], 5),
]


# ---------------------------------------------------------------------------
# Reading a printed side back.

def near_colour(px):
    """The page (0 for the mark) whose colour lies within a few steps of a
    pixel that matches none exactly, as colour conversion may round; None
    when there is none."""
    levels = []
    for v in px:
        level = min(range(5), key=lambda k: abs(LEVELS[k] - v))
        if abs(LEVELS[level] - v) > 4:
            return None
        levels.append(level)
    return 25 * levels[0] + 5 * levels[1] + levels[2]


class Patch:
    """The pixels of one page colour on a side, in landscape pixels."""

    def __init__(self):
        self.count = 0
        self.left = self.top = 10 ** 9
        self.right = self.bottom = -1

    def add(self, lx, ly):
        self.count += 1
        self.left = min(self.left, lx)
        self.right = max(self.right, lx)
        self.top = min(self.top, ly)
        self.bottom = max(self.bottom, ly)

    def contains(self, lx, ly):
        return (self.left - 1 <= lx <= self.right + 1 and
                self.top - 1 <= ly <= self.bottom + 1)


def patches(side):
    """Colour -> Patch, black marks as a list of points, unknown pixels.

    The device page is portrait; the sheet side is read in landscape, its
    left half at the bottom of the device page and its top at the device
    page's left edge."""
    found = {}
    marks = []
    unknown = 0
    for y in range(side.height):
        lx = side.height - 1 - y
        row = side.data[3 * y * side.width:3 * (y + 1) * side.width]
        for x in range(side.width):
            px = row[3 * x:3 * x + 3]
            if px == WHITE:
                continue
            if px == BLACK:
                marks.append((lx, x))
                continue
            page = COLOUR_PAGE.get(px)
            if page is None:
                page = near_colour(px)
                if page is None:
                    unknown += 1
                    continue
                if page == 0:
                    marks.append((lx, x))
                    continue
            found.setdefault(page, Patch()).add(lx, x)
    return found, marks, unknown


def orientation(patch, marks):
    """'up' when the page's mark is in its top left quarter, 'down' when in
    its bottom right quarter."""
    own = [(lx, ly) for lx, ly in marks if patch.contains(lx, ly)]
    if not own:
        return "no mark"
    mx = sum(p[0] for p in own) / len(own)
    my = sum(p[1] for p in own) / len(own)
    cx = (patch.left + patch.right) / 2
    cy = (patch.top + patch.bottom) / 2
    if mx < cx and my < cy:
        return "up"
    if mx > cx and my > cy:
        return "down"
    return "mark at an odd place"


def read_two_up(side, run):
    """[(left page, upside down), (right page, upside down)] read from the
    side, and a list of placement faults."""
    found, marks, unknown = patches(side)
    faults = []
    if unknown:
        faults.append("%d pixels of no page colour" % unknown)
    halves = [(None, False), (None, False)]
    half = side.height / 2
    boxes = run.page_boxes()
    expected_area = ((boxes[0][2] - boxes[0][0]) *
                     (boxes[0][3] - boxes[0][1]) * DPI * DPI)
    for page, patch in sorted(found.items()):
        if patch.count < 0.25 * expected_area:
            faults.append("page %d: only %d pixels" % (page, patch.count))
            continue
        if patch.right < half + 1:
            which = 0
            inside = patch.left >= -1 and patch.right <= half + 1
        else:
            which = 1
            inside = patch.left >= half - 1 and patch.right <= side.height + 1
        inside = inside and patch.top >= -1 and patch.bottom <= side.width + 1
        if not inside:
            faults.append("page %d leaves its half" % page)
        if halves[which][0] is not None:
            faults.append("pages %d and %d on one half"
                          % (halves[which][0], page))
        turn = orientation(patch, marks)
        if turn not in ("up", "down"):
            faults.append("page %d: %s" % (page, turn))
        halves[which] = (page, turn == "down")
        box = boxes[which]
        measured = (patch.left / DPI, patch.top / DPI, (patch.right + 1) / DPI,
                    (patch.bottom + 1) / DPI)
        if any(abs(a - b) > 1.5 / DPI for a, b in zip(measured, box)):
            faults.append("page %d at %s, not at %s" % (
                page, tuple(round(v, 2) for v in measured),
                tuple(round(v, 2) for v in box)))
    placed = [p for p in found.values()
              if p.count >= 0.25 * expected_area]
    stray = [m for m in marks if not any(p.contains(*m) for p in placed)]
    if stray:
        faults.append("%d mark pixels outside every page" % len(stray))
    return halves, faults


def read_copied(side):
    """The page number of a copied side (None when blank) and its faults."""
    found, marks, unknown = patches(side)
    faults = []
    if unknown:
        faults.append("%d pixels of no page colour" % unknown)
    if not found:
        return None, faults + (["a mark on a blank side"] if marks else [])
    if len(found) > 1:
        faults.append("several pages on one side: %s" % sorted(found))
    page, patch = max(found.items(), key=lambda kv: kv[1].count)
    # A copied page is printed as it is, portrait: its mark lies at the
    # device page's top left, which is the landscape reading's top right.
    own = [(lx, ly) for lx, ly in marks if patch.contains(lx, ly)]
    cx = (patch.left + patch.right) / 2
    cy = (patch.top + patch.bottom) / 2
    if not own or not all(lx > cx and ly < cy for lx, ly in own):
        faults.append("page %d is not upright" % page)
    return page, faults


def as_pdf(ps, paper):
    """The PostScript document made a PDF by Ghostscript, every page of the
    paper's size."""
    with tempfile.TemporaryDirectory(prefix="qs-pdf-") as folder:
        src, dst = os.path.join(folder, "doc.ps"), os.path.join(folder, "doc.pdf")
        with open(src, "wb") as f:
            f.write(ps)
        subprocess.run(["gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                        "-sDEVICE=pdfwrite", "-sOutputFile=" + dst] +
                       gsutil.paper_args(paper) + [src], check=True)
        with open(dst, "rb") as f:
            return f.read()


def impose_and_print(run, pdf=False):
    """Runs a case on the PostScript or the PDF document; returns (result,
    {file: sides})."""
    doc = colour_document(run.count, run.paper)
    name = "doc.ps"
    if pdf:
        doc, name = as_pdf(doc, run.paper), "doc.pdf"
    keep = []
    result = qstest.run(run.args + [name], deliverable=run.deliverable,
                        inputs={name: doc}, keep=keep)
    printed = {}
    try:
        for name in sorted(result.files):
            printed[name] = gsutil.render(os.path.join(keep[0], name),
                                          run.paper, DPI)
    finally:
        for folder in keep:
            shutil.rmtree(folder, ignore_errors=True)
    return result, printed


class PlacementTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        if shutil.which("gs") is None:
            return
        with concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 2) as ex:
            futures = {(run.name, pdf): ex.submit(impose_and_print, run, pdf)
                       for run in CASES for pdf in (False, True)}
            for name, future in futures.items():
                try:
                    cls.results[name] = future.result()
                except Exception as e:  # reported by the case itself
                    cls.results[name] = e

    def setUp(self):
        gsutil.require(self, "gs")

    def test_sheet_sides(self):
        for run, pdf in ((r, p) for r in CASES for p in (False, True)):
            with self.subTest(run.name, pdf=pdf):
                got = self.results[(run.name, pdf)]
                if isinstance(got, Exception):
                    raise got
                result, printed = got
                self.assertEqual(result.rc, 0, result.err)
                expected = run.expected_files()
                if pdf:
                    expected = {n[:-3] + ".pdf": s for n, s in expected.items()}
                self.assertEqual(sorted(printed), sorted(expected))
                for name, sides in sorted(printed.items()):
                    if not pdf:
                        self.assertEqual(
                            len(sides), gsutil.dsc_page_count(result.files[name]),
                            name + ": printed sides against %%Pages")
                    if run.action == "C":
                        read = []
                        for side in sides:
                            page, faults = read_copied(side)
                            self.assertEqual(faults, [], name)
                            read.append(page)
                    else:
                        read = []
                        for k, side in enumerate(sides):
                            halves, faults = read_two_up(side, run)
                            self.assertEqual(faults, [],
                                             "%s side %d" % (name, k + 1))
                            read.append(tuple(halves))
                    self.assertEqual(read, expected[name], name)


if __name__ == "__main__":
    unittest.main()
