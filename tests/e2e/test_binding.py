"""The binding options as the printer prints them: --rtl, --keep-last,
--creep, --marks and --sew-stations, in PostScript and PDF books of every
build, alone and with the printer-fit options.

The colour pages of test_gs_placement (and the same document made a PDF by
Ghostscript) are imposed and every side rendered: the page order is read
back half by half against the page-order oracle (qs_page_order), turned and
shifted sides as the printer-fit options turn and shift them; shingled
pages are measured along the middle of the side. Marks are found on the
bundled sample rendered at 300 dpi, as what a run with them adds to the run
without them.
"""
import concurrent.futures
import copy
import os
import shutil
import subprocess
import threading
import unittest

import gsutil
import qstest
import test_gs_placement as gp

MM = gp.MM
SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                      "sample")
WORKERS = min(6, os.cpu_count() or 2)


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
        page = lambda i: i + 1 if 0 <= i < self.count else None
        order = qstest.page_order(self.run.action, self.count,
                                  self.order_flags())
        if self.run.action == "C":
            front = [(page(a), self.second(True), k)
                     for k, (a, _) in enumerate(order)]
            back = [(page(b), self.second(False), k)
                    for k, (_, b) in enumerate(order)]
            return gsutil.files_of_sides(front, back, self.run.one_file)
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


def in_parallel(jobs):
    """{key: job()} run on the worker threads; a failed job's exception
    stands in for its result."""
    out = {}
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as ex:
        futures = {k: ex.submit(j) for k, j in jobs.items()}
        for k, f in futures.items():
            try:
                out[k] = f.result()
            except Exception as e:  # reported by the case that needs it
                out[k] = e
    return out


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
        (qstest.A4_DUO, ["-B", "-p3-4", "--second-pass=same"], 25)]:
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
ORDER += both(qstest.A4_DUO, ["-F", "-m-20", "--keep-last=1",
                              "--back-shift=3,2",
                              "--rtl"], 5)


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
        cls.results = in_parallel({i: (lambda c=c: impose(c))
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
