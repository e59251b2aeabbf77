"""The binding options as the printer prints them: --rtl, --keep-last,
--creep, --marks and --sew-stations, in PostScript and PDF books of every
build, alone and with the printer-fit options.

The colour pages of test_gs_placement (and the same document made a PDF by
Ghostscript) are imposed and every side rendered: the page order is read
back half by half against the page-order oracle (qs_page_order), turned and
shifted sides as the printer-fit options turn and shift them; shingled
pages are measured along the middle of the side. Marks are found on the
bundled sample rendered at 300 dpi, as what a run with them adds to the run
without them. The plan (--plan) must name the same creep and marks.
"""
import copy
import os
import re
import shutil
import threading
import unittest

import gsutil
import qstest
import test_gs_placement as gp

MM = gp.MM
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "sample")


# ---------------------------------------------------------------------------
# A case: a deliverable, its arguments, and what they ask for.

class Case:
    """The flags go to test_gs_placement's Run (which models -l -r -b -a -s
    -m -g -x -y); -p and the long options are read here."""

    def __init__(self, deliverable, args, count, pdf=False):
        self.deliverable = deliverable
        self.args = args
        self.count = count
        self.pdf = pdf
        self.pages_flag = [a for a in args if a.startswith("-p")]
        self.long = dict((a[2:].split("=") + [""])[:2]
                         for a in args if a.startswith("--"))
        plain = [a for a in args if not a.startswith("--") and a not in
                 self.pages_flag]
        self.run = gp.Run(" ".join(args), deliverable, plain, count)
        self.mm = deliverable.startswith("quirestitch-a4")
        self.unit = MM if self.mm else 1.0
        self.two_files = not self.run.one_file
        self.rtl = "rtl" in self.long
        bx, by = self.long.get("back-shift", "0,0").split(",")
        self.back_shift = (float(bx) * self.unit, float(by) * self.unit)
        self.creep = float(self.long.get("creep", "0")) * self.unit

    def __repr__(self):
        return "%s %s %d pages%s" % (self.deliverable, " ".join(self.args),
                                     self.count, " (PDF)" if self.pdf else "")

    def order_flags(self):
        keep = ["--keep-last=" + self.long["keep-last"]] \
            if "keep-last" in self.long else []
        return self.run.order_flags() + self.pages_flag + keep

    def second(self, front):
        """Whether a side of the front or back stream is printed second on
        its sheet: with two files the front file, with one each back."""
        return front == self.two_files

    def turned(self, second):
        """Whether the printer-fit options turn a side on its sheet."""
        t = second and self.long.get("flip") == "long"
        if second and self.two_files and self.long.get("second-pass") in (
                "turned", "reversed-turned"):
            t = not t
        return t

    def side_run(self, second):
        """The Run whose page boxes are this side's: the back shift added,
        a turned side's whole shift turned with it."""
        r = copy.copy(self.run)
        if second:
            r.x += self.back_shift[0]
            r.y += self.back_shift[1]
        if self.turned(second):
            r.x, r.y = -r.x, -r.y
        return r

    def sides(self):
        """File -> [(expected halves or copied page, second, sheet)], every
        side in print order; a half is (page or None, upside down). A sheet
        is its index in the oracle's order."""
        if not hasattr(self, "_sides"):
            self._sides = self._expected_sides()
        return self._sides

    def _expected_sides(self):
        page = lambda i: i + 1 if 0 <= i < self.count else None
        order = qstest.page_order(self.run.action, self.count,
                                  self.order_flags())
        if self.run.action == "C":
            front = [(page(a), self.second(True), k)
                     for k, (a, _) in enumerate(order)]
            back = [(page(b), self.second(False), k)
                    for k, (_, b) in enumerate(order)]
            return self.files_of_sides(front, back)
        downs = (self.run.left_down, self.run.right_down)

        def side(a, b, front, k):
            pages = (page(b), page(a)) if self.rtl else (page(a), page(b))
            halves = [(p, downs[h] and p is not None)
                      for h, p in enumerate(pages)]
            second = self.second(front)
            if self.turned(second):
                halves = [(p, p is not None and not d)
                          for p, d in reversed(halves)]
            return (tuple(halves), second, k)
        front = [side(s[0], s[1], True, k) for k, s in enumerate(order)]
        back = [side(s[2], s[3], False, k) for k, s in enumerate(order)]
        return self.files_of_sides(front, back)

    def files_of_sides(self, front, back):
        """A second pass that takes the stack reversed prints the front
        file's sides last first."""
        if self.two_files and self.long.get("second-pass", "").startswith(
                "reversed"):
            front = front[::-1]
        return gsutil.files_of_sides(front, back, self.run.one_file)


# ---------------------------------------------------------------------------
# Running and printing.

_pdf_documents = {}
_pdf_lock = threading.Lock()


def colour_input(count, paper, pdf):
    doc = gp.colour_document(count, paper)
    if not pdf:
        return "doc.ps", doc
    with _pdf_lock:
        key = (count, paper)
        if key not in _pdf_documents:
            _pdf_documents[key] = gp.as_pdf(doc, paper)
        return "doc.pdf", _pdf_documents[key]


def run_and_render(deliverable, args, inputs, paper, render):
    """Runs the program on `inputs`; returns (result, {file: render(path)})."""
    keep = []
    result = qstest.run(args, deliverable=deliverable, inputs=inputs,
                        keep=keep)
    try:
        printed = {n: render(os.path.join(keep[0], n), paper)
                   for n in sorted(result.files)}
    finally:
        shutil.rmtree(keep[0], ignore_errors=True)
    return result, printed


def impose(case, args=None, dpi=gp.DPI):
    name, doc = colour_input(case.count, case.run.paper, case.pdf)
    return run_and_render(case.deliverable, (args or case.args) + [name],
                          {name: doc}, case.run.paper,
                          lambda p, paper: gsutil.render(p, paper, dpi))


def outcome(results, key):
    got = results[key]
    if isinstance(got, Exception):
        raise got
    return got


def pdf_name(name, pdf):
    return name[:-3] + ".pdf" if pdf else name


# ---------------------------------------------------------------------------
# Page order: --rtl and --keep-last, alone and with the printer-fit options.

def both(deliverable, args, count):
    return [Case(deliverable, args, count, pdf) for pdf in (False, True)]


ORDER = []
# Right to left: every two-up side with its halves exchanged, -l and -r on
# the physical halves still.
for _d, _a, _n in [
        (qstest.A4_DUO, ["-B"], 9),
        (qstest.A4_SOLO, ["-G", "-l"], 10),
        (qstest.LETTER_DUO, ["-F", "-r"], 7),
        (qstest.LETTER_SOLO, ["-B", "-s1", "-m-20", "-g0.3", "-x0.1",
                              "-y-0.1"], 6),
        (qstest.A4_SOLO, ["-B", "--flip=long"], 9),
        (qstest.A4_DUO, ["-G", "--second-pass=turned"], 6),
        (qstest.LETTER_DUO, ["-B", "-s2", "-m-20", "--back-shift=0.2,-0.1"],
         13),
        (qstest.LETTER_SOLO, ["-F", "-l", "-m-10", "--flip=long",
                              "--back-shift=0.1,0.1"], 8),
        (qstest.A4_DUO, ["-B", "-p3-4", "--second-pass=same"], 25),
        (qstest.LETTER_DUO, ["-F", "-l", "--second-pass=reversed"], 9),
        (qstest.A4_DUO, ["-B", "-s1", "--second-pass=reversed-turned"], 7)]:
    ORDER += both(_d, _a + ["--rtl"], _n)
# The last N pages kept at the end, with and without a page selection.
for _keep in (0, 1, 2):
    for _d, _a, _n in [
            (qstest.A4_DUO, ["-B"], 9),
            (qstest.A4_SOLO, ["-B", "-b0", "-a0", "-s0"], 14),
            (qstest.LETTER_DUO, ["-B", "-s2"], 13),
            (qstest.LETTER_SOLO, ["-F"], 7),
            (qstest.A4_DUO, ["-F", "-a2"], 8),
            (qstest.A4_SOLO, ["-G"], 10),
            (qstest.LETTER_DUO, ["-G", "-a3"], 5),
            (qstest.LETTER_SOLO, ["-C"], 5),
            (qstest.A4_DUO, ["-C"], 6),
            (qstest.A4_DUO, ["-B", "-s1", "-p12-13"], 13),
            (qstest.LETTER_SOLO, ["-G", "-p9,2"], 9),
            (qstest.A4_SOLO, ["-C", "-p7"], 7),
            (qstest.LETTER_DUO, ["-F", "-p8-9"], 9)]:
        ORDER += both(_d, _a + ["--keep-last=%d" % _keep], _n)
ORDER += both(qstest.A4_SOLO, ["-B", "--keep-last=1", "--flip=long"], 9)
ORDER += both(qstest.LETTER_DUO, ["-G", "--keep-last=2", "--rtl",
                                  "--second-pass=turned", "-r"], 6)
ORDER += both(qstest.LETTER_DUO, ["-B", "-s2", "--keep-last=2",
                                  "--second-pass=reversed"], 11)
ORDER += both(qstest.A4_DUO, ["-C", "--keep-last=1",
                              "--second-pass=reversed"], 7)
ORDER += both(qstest.A4_DUO, ["-F", "-m-20", "--keep-last=1",
                              "--back-shift=3,2", "--rtl"], 5)


def read_book(case, printed):
    """File -> [(side read, faults)]."""
    read = {}
    for name, sides in printed.items():
        expected = case.sides()[os.path.splitext(name)[0] + ".ps"]
        read[name] = []
        for side, (_, second, _) in zip(sides, expected):
            if case.run.action == "C":
                read[name].append(gp.read_copied(side))
            else:
                halves, faults = gp.read_two_up(side, case.side_run(second))
                read[name].append((tuple(halves), faults))
    return read


class PageOrderTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        if shutil.which("gs") is None:
            return
        cls.results = qstest.in_parallel({i: (lambda c=c: impose(c))
                                   for i, c in enumerate(ORDER)})

    def setUp(self):
        gsutil.require(self, "gs")

    def test_sides_against_the_oracle(self):
        for i, case in enumerate(ORDER):
            with self.subTest(case):
                result, printed = outcome(self.results, i)
                self.assertEqual(result.rc, 0, result.err)
                want = {pdf_name(n, case.pdf): [s[0] for s in sides]
                        for n, sides in case.sides().items()}
                self.assertEqual(sorted(printed), sorted(want))
                for name, sides in read_book(case, printed).items():
                    self.assertEqual([f for _, f in sides],
                                     [[]] * len(sides), name)
                    self.assertEqual([r for r, _ in sides], want[name], name)

    def test_last_page_on_the_outside_of_the_outer_sheet(self):
        # 14 pages in one signature of 4 sheets: 16 positions, two blank
        # ones before the last page instead of after it.
        for case in ORDER:
            if case.count != 14 or case.long.get("keep-last") != "1":
                continue
            with self.subTest(case):
                _, printed = outcome(self.results, ORDER.index(case))
                name = pdf_name("psprint.ps", case.pdf)
                halves, faults = gp.read_two_up(printed[name][-1], case.run)
                self.assertEqual(faults, [])
                self.assertEqual(halves, [(14, False), (1, False)])


# ---------------------------------------------------------------------------
# Shingling: the pages of inner sheets moved toward the fold.

CREEP_DPI = 50
CREEP = []
for _d, _a, _n in [
        (qstest.A4_DUO, ["-B", "-s3", "--creep=1.2"], 14),
        (qstest.A4_SOLO, ["-B", "-s0", "-m-10", "-g10", "--creep=1"], 10),
        (qstest.LETTER_DUO, ["-B", "-s4", "-m-10", "--creep=0.04",
                             "--back-shift=0.1,0.05"], 12),
        (qstest.LETTER_SOLO, ["-B", "-m-20", "-l", "--creep=0.05",
                              "--flip=long", "--rtl"], 9),
        (qstest.A4_DUO, ["-B", "-m-10", "-x3", "--creep=0.8",
                         "--second-pass=turned"], 14),
        (qstest.LETTER_DUO, ["-B", "-s3", "--creep=0.05",
                             "--second-pass=reversed-turned"], 13)]:
    CREEP += both(_d, _a, _n)


def signature_places(case):
    """Per sheet of the oracle's order: its signature (0 for the book's
    first, written or not), its place in it (0 for the outermost) and the
    signature's sheets. The signature is the one holding the sheet's front
    right page, which lies 2k right of its centre on the k-th sheet from
    the innermost."""
    r = case.run
    total = r.before + case.count + r.after
    n = (total + 3) // 4
    p = r.per_signature
    sigs = (p + total - 1) // p if p else 1
    bounds = [(2 * n * k + sigs) // (2 * sigs) for k in range(sigs + 1)]
    keep = int(case.long.get("keep-last", "0"))
    last = -r.before + 4 * n - 1

    def position(x):  # the pages kept last take the book's last positions
        if case.count - keep <= x < case.count:
            return last - (case.count - 1 - x)
        return x - keep if x >= case.count else x
    out = []
    for sheet in qstest.page_order("B", case.count, case.order_flags()):
        at = position(sheet[1])
        for k in range(sigs):
            first = -r.before + 4 * bounds[k]
            size = 4 * (bounds[k + 1] - bounds[k])
            if first <= at < first + size:
                inner = (at - first - size // 2) // 2
                out.append((k, size // 4 - 1 - inner, size // 4))
    return out


def places(case):
    return [place for _, place, _ in signature_places(case)]


def extents(side, rows):
    """Page -> (first, last) landscape column of its colour along the
    device columns `rows` (landscape rows)."""
    found = {}
    for y in range(side.height):
        lx = side.height - 1 - y
        for row in rows:
            px = bytes(side.rgb(row, y))
            page = gp.COLOUR_PAGE.get(px) or gp.near_colour(px)
            if page:
                lo, hi = found.get(page, (lx, lx))
                found[page] = (min(lo, lx), max(hi, lx))
    return found


def creep_faults(case, side, halves, second, place):
    """What is wrong with the pages of one side placed `place` sheets inside
    the outermost."""
    r = case.side_run(second)
    boxes = r.page_boxes()
    move = place * case.creep
    fold = r.paper[1] / 2 + r.x  # the halves part here, moved with the side
    top, bottom = boxes[0][1], boxes[0][3]
    rows = [int((top + f * (bottom - top)) * CREEP_DPI) for f in (.4, .5, .6)]
    found = extents(side, rows)
    faults = []
    for h, (page, _) in enumerate(halves):
        if page is None:
            continue
        left, _, right, _ = boxes[h]
        want = ((left + move, min(right + move, fold)) if h == 0 else
                (max(left - move, fold), right - move))
        lo, hi = found.get(page, (0, -1))
        got = (lo / CREEP_DPI, (hi + 1) / CREEP_DPI)
        if any(abs(a - b) > 1.0 / CREEP_DPI for a, b in zip(got, want)):
            faults.append("page %d from %.3f to %.3f in, not %.3f to %.3f"
                          % ((page,) + got + want))
    return faults


class CreepTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        if shutil.which("gs") is None:
            return
        jobs = {}
        for i, case in enumerate(CREEP):
            plain = [a for a in case.args if not a.startswith("--creep")]
            jobs[(i, True)] = lambda c=case: impose(c, dpi=CREEP_DPI)
            jobs[(i, False)] = lambda c=case, a=plain: impose(c, a, CREEP_DPI)
        cls.results = qstest.in_parallel(jobs)

    def setUp(self):
        gsutil.require(self, "gs")

    def test_pages_move_toward_the_fold(self):
        for i, case in enumerate(CREEP):
            with self.subTest(case):
                result, printed = outcome(self.results, (i, True))
                self.assertEqual(result.rc, 0, result.err)
                at = places(case)
                for name, sides in sorted(printed.items()):
                    want = case.sides()[os.path.splitext(name)[0] + ".ps"]
                    self.assertEqual(len(sides), len(want), name)
                    for n, (side, (halves, second, k)) in enumerate(
                            zip(sides, want)):
                        self.assertEqual(
                            creep_faults(case, side, halves, second, at[k]),
                            [], "%s side %d, place %d" % (name, n + 1, at[k]))

    def test_outermost_sheets_as_without_creep(self):
        for i, case in enumerate(CREEP):
            with self.subTest(case):
                _, crept = outcome(self.results, (i, True))
                _, plain = outcome(self.results, (i, False))
                self.assertEqual(sorted(crept), sorted(plain))
                at = places(case)
                outer = 0
                for name, sides in sorted(crept.items()):
                    want = case.sides()[os.path.splitext(name)[0] + ".ps"]
                    for n, (_, _, k) in enumerate(want):
                        if at[k] == 0:
                            outer += 1
                            self.assertTrue(
                                sides[n].data == plain[name][n].data,
                                "%s side %d" % (name, n + 1))
                self.assertGreater(outer, 0)


# ---------------------------------------------------------------------------
# Marks, found at 300 dpi as what a run with them adds to the same run
# without them.

MARK_DPI = 300
TOL = 2  # pixels


class Bits:
    """One printed side as rows of bits, 1 for black; (0, 0) is the top
    left corner of the portrait device page."""

    def __init__(self, width, height, rows):
        self.width, self.height, self.rows = width, height, rows

    def ink(self, box):
        """Whether any pixel of (left, top, right, bottom) is black."""
        l, t, r, b = (max(0, box[0]), max(0, box[1]),
                      min(self.width - 1, box[2]), min(self.height - 1, box[3]))
        mask = ((1 << (r - l + 1)) - 1) << (8 * len(self.rows[0]) - 1 - r)
        return any(int.from_bytes(self.rows[y], "big") & mask
                   for y in range(t, b + 1))


def render_bits(path, paper, pages=None):
    """The sides of `path` (or the pages `pages`, first and last) as Bits."""
    span = ["-dFirstPage=%d" % pages[0], "-dLastPage=%d" % pages[1]] \
        if pages else []
    out = gsutil.gs(["-sDEVICE=pbmraw", "-r%d" % MARK_DPI,
                     "-sOutputFile=-"] + span + gsutil.paper_args(paper) +
                    [path])
    sides, pos = [], 0
    while pos < len(out):
        magic, pos = gsutil._pnm_token(out, pos)
        if magic != b"P4":
            raise gsutil.GsError("not a PBM image at byte %d" % pos)
        w, pos = gsutil._pnm_token(out, pos)
        h, pos = gsutil._pnm_token(out, pos)
        w, h, pos = int(w), int(h), pos + 1
        stride = (w + 7) // 8
        sides.append(Bits(w, h, [out[pos + y * stride:pos + (y + 1) * stride]
                                 for y in range(h)]))
        pos += h * stride
    return sides


def added_ink(marked, plain):
    """The pixels black in `marked` only, and the count of those black in
    `plain` only."""
    added, removed = [], 0
    for y, (m, p) in enumerate(zip(marked.rows, plain.rows)):
        if m == p:
            continue
        mi, pi = int.from_bytes(m, "big"), int.from_bytes(p, "big")
        removed += bin(pi & ~mi).count("1")
        bits = bin(mi & ~pi)[2:].zfill(8 * len(m))
        added += [(x, y) for x, c in enumerate(bits) if c == "1"]
    return added, removed


def mark_sizes(mm):
    """Points: the band of fold and cut marks from the edges, the half
    width across the fold, the sewing stations' distance from head and
    tail, the collation mark's length."""
    if mm:
        return tuple(v * 72 / 25.4 for v in (8, 2, 15, 5))
    return tuple(v * 72 for v in (0.3, 0.08, 0.6, 0.2))


def expected_marks(case, second, front, place):
    """The marks of a side as boxes (left, top, right, bottom) in device
    pixels, from what each mark means: fold (B, F) or cut (G) at both ends
    of the fold; sewing stations on the inside of a signature's innermost
    sheet; its collation mark on the outside of its outermost, one mark
    lower from one signature to the next."""
    action, marks = case.run.action, case.long["marks"].split(",")
    edge, across, station, length = mark_sizes(case.mm)
    pw, ph = case.run.paper[0] * 72, case.run.paper[1] * 72
    fold = ph / 2
    boxes = []  # portrait points, y up
    if ("fold" in marks and action in "BF") or ("cut" in marks and
                                                action == "G"):
        boxes += [(0, fold, edge, fold), (pw - edge, fold, pw, fold)]
    if action == "B":
        sig, k, sheets = place
        n = int(case.long.get("sew-stations", "5"))
        if "sew" in marks and front and k == sheets - 1:
            for i in range(n):
                x = pw / 2 if n == 1 else station + i * (pw - 2 * station) / (
                    n - 1)
                boxes.append((x, fold - across, x, fold + across))
        if "collate" in marks and not front and k == 0:
            steps = int((pw - 2 * station) / length)
            x = station + (sig % steps) * length
            boxes.append((x, fold - across, x + length, fold + across))
    r = case.run
    sx, sy = r.x, r.y
    if second:
        sx, sy = sx + case.back_shift[0], sy + case.back_shift[1]
    out = []
    for llx, lly, urx, ury in boxes:
        xs = [v - sy * 72 for v in (llx, urx)]
        ys = [v + sx * 72 for v in (lly, ury)]
        if case.turned(second):
            xs, ys = [pw - v for v in xs], [ph - v for v in ys]
        k = MARK_DPI / 72
        out.append((min(xs) * k, (ph - max(ys)) * k, max(xs) * k,
                    (ph - min(ys)) * k))
    return out


def mark_faults(marked, plain, want):
    """What is wrong with the marks a side shows against the boxes
    `want`."""
    added, removed = added_ink(marked, plain)
    # A mark moved past the paper's edge is cut there.
    want = [(max(l, 0), max(t, 0), min(r, marked.width), min(b, marked.height))
            for l, t, r, b in want]
    want = [b for b in want if b[0] <= b[2] and b[1] <= b[3]]
    faults = []
    if removed:
        faults.append("%d pixels of the pages gone" % removed)
    grown = [(int(l) - TOL, int(t) - TOL, int(r) + TOL, int(b) + TOL)
             for l, t, r, b in want]
    stray = [p for p in added if not any(
        g[0] <= p[0] <= g[2] and g[1] <= p[1] <= g[3] for g in grown)]
    if stray:
        faults.append("%d mark pixels out of place, first at %s"
                      % (len(stray), stray[0]))
    for box, g in zip(want, grown):
        own = [p for p in added if g[0] <= p[0] <= g[2] and
               g[1] <= p[1] <= g[3]]
        if not own:
            faults.append("no mark at %s" % (tuple(int(v) for v in box),))
            continue
        got = (min(p[0] for p in own), min(p[1] for p in own),
               max(p[0] for p in own) + 1, max(p[1] for p in own) + 1)
        if any(abs(a - b) > TOL for a, b in zip(got, box)):
            faults.append("mark at %s, not at %s" % (
                got, tuple(int(v) for v in box)))
        if plain.ink(g):
            faults.append("mark at %s over the pages" % (got,))
    return faults


class MarkCase(Case):
    """A case on the sample, or on `count` plain pages with `pages` the
    sides rendered of the file `only`."""

    def __init__(self, deliverable, args, pdf, count=14, only=None,
                 pages=None):
        Case.__init__(self, deliverable, args, count, pdf)
        self.only, self.pages = only, pages

    def inputs(self):
        if self.count == 14:
            return dict([sample(self.pdf)])
        doc = qstest.document([
            b"/Times-Roman findfont 24 scalefont setfont 100 400 moveto"
            b" (page %d) show showpage\n" % (i + 1)
            for i in range(self.count)])
        if self.pdf:
            return {"doc.pdf": gp.as_pdf(doc, self.run.paper)}
        return {"doc.ps": doc}


MARKS = []
for _d, _a in [
        (qstest.A4_DUO, ["-B", "-s2", "--marks=fold,sew,collate"]),
        (qstest.A4_SOLO, ["-B", "-s1", "--marks=fold,cut,sew,collate",
                          "--sew-stations=3", "--flip=long"]),
        (qstest.A4_DUO, ["-B", "--marks=sew,collate", "--sew-stations=1",
                         "--second-pass=turned", "--back-shift=2,-3"]),
        (qstest.LETTER_DUO, ["-B", "-s0", "--marks=fold,sew",
                             "--sew-stations=50", "--creep=0.02"]),
        (qstest.LETTER_SOLO, ["-B", "-x-0.1", "-y0.05", "--rtl",
                              "--marks=collate,fold", "--keep-last=2"]),
        (qstest.LETTER_DUO, ["-G", "-m-10", "-x0.1", "--marks=cut,fold,sew",
                             "--back-shift=0.2,0.1"]),
        (qstest.LETTER_SOLO, ["-F", "-y-0.2", "--marks=fold,collate",
                              "--flip=long"]),
        (qstest.A4_SOLO, ["-G", "--marks=cut"]),
        (qstest.A4_DUO, ["-B", "-s2", "--marks=fold,sew,collate",
                         "--second-pass=reversed-turned"]),
        (qstest.LETTER_DUO, ["-B", "-s1", "--marks=sew,collate",
                             "--second-pass=reversed", "--flip=long"])]:
    MARKS += [MarkCase(_d, _a, pdf) for pdf in (False, True)]
# 37 signatures of one sheet: the collation marks of the 36th and 37th, the
# last before the tail and the first again.
MARKS += [MarkCase(qstest.A4_DUO, ["-B", "-s1", "-b0", "-a0",
                                   "--marks=collate"], pdf, 148,
                   "psprint_1", (36, 37)) for pdf in (False, True)]


def mark_renders(case):
    """(marked, plain): file -> sides, of the runs with and without
    --marks."""
    plain = [a for a in case.args if not a.startswith("--marks")]
    out = []
    for args in (case.args, plain):
        result, printed = run_and_render(
            case.deliverable, args + sorted(case.inputs()), case.inputs(),
            case.run.paper, lambda p, paper: render_bits(p, paper, case.pages)
            if case.only is None or case.only in p else [])
        if result.rc != 0:
            raise AssertionError(result.err)
        out.append(printed)
    return tuple(out)


class MarksTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        if shutil.which("gs") is None:
            return
        cls.results = qstest.in_parallel({i: (lambda c=c: mark_renders(c))
                                   for i, c in enumerate(MARKS)})

    def setUp(self):
        gsutil.require(self, "gs")

    def test_marks_at_their_places(self):
        for i, case in enumerate(MARKS):
            with self.subTest(case):
                marked, plain = outcome(self.results, i)
                at = signature_places(case) if case.run.action == "B" else None
                drawn = 0
                for name, sides in sorted(marked.items()):
                    want = case.sides()[os.path.splitext(name)[0] + ".ps"]
                    first = case.pages[0] - 1 if case.pages else 0
                    self.assertEqual(len(sides), len(plain[name]))
                    for n, side in enumerate(sides):
                        _, second, k = want[first + n]
                        front = second == case.two_files
                        boxes = expected_marks(case, second, front,
                                               at[k] if at else None)
                        drawn += len(boxes)
                        self.assertEqual(
                            mark_faults(side, plain[name][n], boxes), [],
                            "%s side %d" % (name, first + n + 1))
                self.assertGreater(drawn, 0)


# ---------------------------------------------------------------------------
# The plan: the creep of each sheet and the marks of each side, as the book
# has them.

PLAN = []
for _d, _a, _n in [
        (qstest.A4_DUO, ["-B", "-s3", "--creep=1.2",
                         "--marks=fold,sew,collate"], 14),
        (qstest.LETTER_SOLO, ["-B", "-s1", "--creep=0.01", "--rtl",
                              "--marks=sew,collate,fold", "--sew-stations=3",
                              "--flip=long"], 14),
        (qstest.A4_DUO, ["-B", "-s1", "-b0", "-a0", "--marks=collate",
                         "--creep=0.3", "--second-pass=reversed-turned"], 148),
        (qstest.LETTER_DUO, ["-B", "--keep-last=1", "--creep=0.02",
                             "--marks=sew", "--sew-stations=1", "-p5,12"], 14),
        (qstest.LETTER_DUO, ["-G", "--marks=cut,fold", "--keep-last=2",
                             "--rtl"], 9),
        (qstest.A4_SOLO, ["-F", "--marks=fold,collate,sew"], 7)]:
    PLAN += both(_d, _a + ["--plan"], _n)

_SHEET = r"Sheet (\d+) \(signature (\d+), sheet (\d+) of (\d+) from the " \
         r"outside; creep (\S+ (?:mm|in))\)$"
_SIDE = r"  (?:first|back) side \((\S+), side (\d+)((?:; [^;)]*)*)\): (\S+) (\S+)$"


def planned_marks(case, front, place):
    """The plan's words for the marks of a side."""
    marks, action = case.long.get("marks", "").split(","), case.run.action
    _, _, station, length = mark_sizes(case.mm)
    pw = case.run.paper[0] * 72
    words = []
    if ("fold" in marks and action in "BF") or ("cut" in marks and
                                                action == "G"):
        words.append("cut lines" if action == "G" else "fold lines")
    if action == "B":
        sig, k, sheets = place
        n = int(case.long.get("sew-stations", "5"))
        if "sew" in marks and front and k == sheets - 1:
            words.append("%d sewing station%s" % (n, "" if n == 1 else "s"))
        if "collate" in marks and not front and k == 0:
            at = station + sig % int((pw - 2 * station) / length) * length
            words.append("collation mark %s from the head" % plan_length(
                case, at / 72))
    return words


def plan_length(case, inches):
    return ("%.4g mm" % (inches * 25.4)) if case.mm else "%.4g in" % inches


def plan_faults(case, text):
    """What the plan says otherwise than the book has it."""
    sides = case.sides()
    at = signature_places(case) if case.run.action == "B" else None
    faults, seen = [], 0
    page = lambda p: "-" if p is None else str(p)
    for line in text.splitlines():
        m = re.match(_SHEET, line)
        if m and at is not None:
            sheet = int(m.group(1)) - 1
            sig, k, n = at[sheet] if sheet < len(at) else (None, 0, 0)
            want = (sig + 1 if sig is not None else None, k + 1, n,
                    plan_length(case, k * case.creep))
            got = (int(m.group(2)), int(m.group(3)), int(m.group(4)),
                   m.group(5))
            if got != want:
                faults.append("%s: not %s" % (line, want))
        m = re.match(_SIDE, line)
        if not m:
            continue
        seen += 1
        name = os.path.splitext(m.group(1))[0] + ".ps"
        halves, second, k = sides[name][int(m.group(2)) - 1]
        front = second == case.two_files
        words = [w for w in m.group(3).split("; ") if w]
        marks = [w[len("marks: "):].split(", ") for w in words
                 if w.startswith("marks: ")]
        want = planned_marks(case, front, at[k] if at else None)
        if (marks[0] if marks else []) != want:
            faults.append("%s: marks not %s" % (line, want))
        shown = list(halves)[::-1] if case.turned(second) else list(halves)
        if (m.group(4), m.group(5)) != tuple(page(p) for p, _ in shown):
            faults.append("%s: pages not %s" % (line, shown))
    if seen != sum(len(v) for v in sides.values()):
        faults.append("%d sides planned, not %d" % (
            seen, sum(len(v) for v in sides.values())))
    return faults


class PlanTest(unittest.TestCase):

    def test_creep_and_marks_in_the_plan(self):
        for case in PLAN:
            with self.subTest(case):
                if case.pdf:
                    gsutil.require(self, "gs")
                name, doc = colour_input(case.count, case.run.paper, case.pdf)
                result = qstest.run(case.args + [name], case.deliverable,
                                    inputs={name: doc})
                self.assertEqual((result.rc, result.err, result.files),
                                 (0, b"", {}))
                self.assertEqual(plan_faults(case, result.out.decode()), [])


# ---------------------------------------------------------------------------
# Options that change nothing where they mean nothing: the same bytes.

SAME = [
    # (deliverable, arguments with the option, without it, pages)
    (qstest.A4_DUO, ["-C", "--rtl"], ["-C"], 5),
    (qstest.LETTER_SOLO, ["-C", "--rtl", "--marks=fold,cut,sew,collate",
                          "--creep=0.05"], ["-C"], 4),
    (qstest.A4_SOLO, ["-G", "--marks=fold,sew,collate", "--creep=1"],
     ["-G"], 6),
    (qstest.LETTER_DUO, ["-F", "--marks=cut,sew,collate",
                         "--sew-stations=3", "--creep=0.02"], ["-F"], 7),
    (qstest.A4_DUO, ["-B", "--marks=cut", "--creep=0", "--keep-last=0",
                     "--sew-stations=9"], ["-B"], 9),
]


class SameBytesTest(unittest.TestCase):

    def test_outputs_identical(self):
        for deliverable, with_option, without, count in SAME:
            for pdf in (False, True):
                with self.subTest(with_option, deliverable=deliverable,
                                  pdf=pdf):
                    paper = gp.Run("", deliverable, ["-B"], count).paper
                    name, doc = colour_input(count, paper, pdf)
                    a = qstest.run(with_option + [name], deliverable,
                                   inputs={name: doc})
                    b = qstest.run(without + [name], deliverable,
                                   inputs={name: doc})
                    self.assertEqual((a.rc, a.err), (0, b""))
                    self.assertEqual(sorted(a.files), sorted(b.files))
                    for n in a.files:
                        self.assertTrue(a.files[n] == b.files[n], n)


# ---------------------------------------------------------------------------
# Errors found against the document: nothing written, earlier files kept.

def sample(pdf):
    name = "sample.pdf" if pdf else "sample.ps"
    with open(os.path.join(SAMPLE, name), "rb") as f:
        return name, f.read()


ERRORS = [
    (qstest.A4_DUO, ["-B", "--keep-last=15"], False,
     b"Error: --keep-last=15 asks for more pages than the input has (14)\n"),
    (qstest.LETTER_SOLO, ["-F", "--keep-last", "15"], True,
     b"Error: --keep-last=15 asks for more pages than the input has (14)\n"),
    (qstest.A4_SOLO, ["-C", "--keep-last=99"], True,
     b"Error: --keep-last=99 asks for more pages than the input has (14)\n"),
    # One signature of 6 sheets: the innermost moves by 5 T, and a quarter
    # of an A4 half is 297.3 / 8 mm.
    (qstest.A4_DUO, ["-B", "-s0", "--creep=7.5"], False,
     b"Error: --creep=7.5 moves the pages of an innermost sheet by 37.5 mm,"
     b" more than a quarter of their half (37.1625 mm)\n"),
    (qstest.A4_SOLO, ["-B", "-s0", "--creep=25pt"], True,
     b"Error: --creep=25pt moves the pages of an innermost sheet by"
     b" 44.0972 mm, more than a quarter of their half (37.1625 mm)\n"),
    (qstest.LETTER_DUO, ["-B", "-s0", "--creep", ".3"], True,
     b"Error: --creep=.3 moves the pages of an innermost sheet by 1.5 in,"
     b" more than a quarter of their half (1.375 in)\n"),
]
# Just within the bound, or the same creep in signatures of 2 sheets.
FITTING = [(qstest.A4_DUO, ["-B", "-s0", "--creep=7.4"]),
           (qstest.LETTER_SOLO, ["-B", "-s2", "--creep=1.3"]),
           (qstest.A4_SOLO, ["-F", "-s0", "--creep=300"])]


class DocumentErrorTest(unittest.TestCase):

    def test_status_message_and_no_file(self):
        earlier = {"psprint.ps": b"earlier\n", "psprint_1.ps": b"one\n",
                   "psprint_2.pdf": b"two\n"}
        for deliverable, args, pdf, message in ERRORS:
            with self.subTest(args, deliverable=deliverable, pdf=pdf):
                name, doc = sample(pdf)
                inputs = dict(earlier, **{name: doc})
                keep = []
                result = qstest.run(args + [name], deliverable,
                                    inputs=inputs, keep=keep)
                try:
                    left = {n: open(os.path.join(keep[0], n), "rb").read()
                            for n in earlier}
                    self.assertEqual(sorted(os.listdir(keep[0])),
                                     sorted(inputs))
                finally:
                    shutil.rmtree(keep[0], ignore_errors=True)
                self.assertEqual(result.rc, 1)
                self.assertTrue(result.err.endswith(message), result.err)
                self.assertEqual(result.files, {})
                self.assertEqual(left, earlier)

    def test_creep_within_the_bound(self):
        for deliverable, args in FITTING:
            with self.subTest(args, deliverable=deliverable):
                name, doc = sample(False)
                result = qstest.run(args + [name], deliverable,
                                    inputs={name: doc})
                self.assertEqual(result.rc, 0, result.err)


if __name__ == "__main__":
    unittest.main()
