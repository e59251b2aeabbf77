"""--plan against the book the same command writes.

Each case runs twice in a fresh folder: with --plan (or --plan=FILE.svg),
which must leave no file but the picture, and without it, whose output is
rendered. The input pages are grids of coloured cells that tell the page's
place in the input and whether it stands upright (pdfutil), in PDF and in
PostScript; every side the plan names is read back from the rendering of
that side of that file, and the plan's sheets are held against the page
order of the action. Where the plan names lengths (creep, marks) they are
measured on the rendering.
"""
import functools
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

import gsutil
import pdfutil
import qstest

DPI = 20
SVG = "{http://www.w3.org/2000/svg}"

SIDE = re.compile(r"^  (first|back) side \(([^,;)]+), (?:side|page) (\d+)"
                  r"([^)]*)\): (.+)$")
SHEET = re.compile(r"^Sheet (\d+)(?: \((.*)\))?$")
COUNTS = re.compile(rb"(?:(\d+) signatures?, requiring )?(\d+) (?:separate )?"
                    rb"sheets? of paper")


def ps_numbered(count, paper):
    """The cells of pdfutil's numbered pages, as a PostScript document."""
    w, h = paper[0] * 72, paper[1] * 72
    bodies = []
    for k in range(1, count + 1):
        cells = []
        for row in range(4):
            for col in range(3):
                r, g, b = pdfutil.cell_colour(k, row, col)
                cells.append(b"%.4f %.4f %.4f setrgbcolor %.3f %.3f %.3f %.3f "
                             b"rectfill" % (r / 255, g / 255, b / 255,
                                            col * w / 3, h - (row + 1) * h / 4,
                                            w / 3, h / 4))
        bodies.append(b"\n".join(cells) + b"\nshowpage\n")
    return qstest.document(bodies, creator="numbered cells")


def parse_plan(out):
    """The sheets of a plan: [(number, head, [side, ...])], each side a dict
    of its file, its number there, its notes and its pages (None: blank)."""
    sheets = []
    for line in out.decode().splitlines():
        m = SHEET.match(line)
        if m:
            sheets.append((int(m.group(1)), m.group(2) or "", []))
            continue
        m = SIDE.match(line)
        if m:
            pages = tuple(None if t == "-" else int(t)
                          for t in m.group(5).split())
            sheets[-1][2].append({"which": m.group(1), "file": m.group(2),
                                  "n": int(m.group(3)), "notes": m.group(4),
                                  "pages": pages})
    return sheets


def read_copied(side, count):
    """(page, turned) of a side that carries one numbered page, or None."""
    for turned in (False, True):
        colours = []
        for row in range(4):
            for col in range(3):
                u, v = (col + 0.5) / 3, (row + 0.5) / 4
                if turned:
                    u, v = 1 - u, 1 - v
                colours.append(tuple(side.rgb(int(u * side.width),
                                              int(v * side.height))))
        if all(c == (255, 255, 255) for c in colours):
            return None
        k = pdfutil.numbered_page(colours, count)
        if k is not None:
            return (k, turned)
    raise AssertionError("copied side shows no numbered page")


def expected_reading(side, copied):
    """What the rendering of a side must show, as the plan tells it: the
    halves as drawn, left to right, each (page, upside down) or None."""
    turned = "; turned" in side["notes"]
    if copied:
        p = side["pages"][0]
        return None if p is None else (p, turned)
    halves = []
    for i, word in enumerate(("left", "right")):
        p = side["pages"][i]
        down = ("; %s page upside down" % word) in side["notes"]
        halves.append(None if p is None else (p, turned != down))
    return tuple(reversed(halves)) if turned else tuple(halves)


class Case:
    def __init__(self, deliverable, fmt, args, count, oracle=True, svg=False):
        self.deliverable = deliverable
        self.fmt = fmt
        self.args = args
        self.count = count
        self.oracle = oracle  # the order oracle knows every flag given
        self.svg = svg
        mm = deliverable.startswith("quirestitch-a4")
        self.paper = gsutil.A4 if mm else gsutil.LETTER
        self.action = args[0][1]
        self.one_file = deliverable.endswith("solo")

    def __repr__(self):
        return "%s %s %s" % (self.deliverable, self.fmt, " ".join(self.args))

    def input(self):
        if self.fmt == "pdf":
            size = (self.paper[0] * 72, self.paper[1] * 72)
            return "doc.pdf", pdfutil.numbered_pdf(self.count, size)
        return "doc.ps", ps_numbered(self.count, self.paper)

    def render(self, path):
        if path.endswith(".pdf"):
            return pdfutil.render(path, DPI)
        return gsutil.render(path, self.paper, DPI)

    def read(self, side):
        if self.action == "C":
            return read_copied(side, self.count)
        return tuple(pdfutil.read_half(side, self.paper, right, self.count, DPI)
                     for right in (False, True))


CASES = [
    Case(qstest.A4_DUO, "ps", ["-B"], 13, svg=True),
    Case(qstest.A4_SOLO, "pdf", ["-B", "-s2"], 9, svg=True),
    Case(qstest.LETTER_DUO, "pdf", ["-F"], 10),
    Case(qstest.LETTER_SOLO, "ps", ["-G"], 10, svg=True),
    Case(qstest.A4_DUO, "pdf", ["-C"], 5, svg=True),
    Case(qstest.A4_SOLO, "ps", ["-C"], 5),
    Case(qstest.A4_DUO, "pdf", ["-B", "-s1", "-b2", "-a1"], 9),
    Case(qstest.LETTER_DUO, "ps", ["-B", "-p3-9"], 30),
    Case(qstest.A4_DUO, "pdf", ["-B", "-p2,11"], 14),
    Case(qstest.A4_SOLO, "pdf", ["-G", "-p4,9"], 12),
    Case(qstest.LETTER_SOLO, "pdf", ["-F", "-p2-5", "-l"], 9),
    Case(qstest.A4_DUO, "ps", ["-B", "-s2", "--rtl"], 10, oracle=False),
    Case(qstest.A4_DUO, "pdf", ["-G", "--keep-last=2"], 9, oracle=False),
    Case(qstest.LETTER_DUO, "ps", ["-B", "--flip=long"], 7, svg=True),
    Case(qstest.A4_SOLO, "pdf", ["-F", "--flip=long", "-r"], 7),
    Case(qstest.A4_DUO, "pdf", ["-B", "-s2", "--second-pass=reversed"], 12,
         svg=True),
    Case(qstest.A4_DUO, "ps", ["-F", "--second-pass=reversed-turned"], 9),
    Case(qstest.LETTER_DUO, "pdf", ["-C", "--second-pass=reversed"], 5),
    Case(qstest.A4_DUO, "ps", ["-C", "--flip=short"], 4, svg=True),
    Case(qstest.A4_DUO, "pdf", ["-B", "-s3", "--creep=0.4", "--back-shift=3,2",
                                "--marks=fold,sew,collate"], 20),
]


def run_case(case):
    name, data = case.input()
    plan_arg = "--plan=plan.svg" if case.svg else "--plan"
    plan = qstest.run(case.args + [plan_arg, name],
                      deliverable=case.deliverable, inputs={name: data})
    keep = []
    real = qstest.run(case.args + [name], deliverable=case.deliverable,
                      inputs={name: data}, keep=keep)
    try:
        rendered = {n: [case.read(s) for s in case.render(os.path.join(keep[0], n))]
                    for n in real.files}
    finally:
        shutil.rmtree(keep[0], ignore_errors=True)
    return plan, real, rendered


def svg_sides(svg):
    """(file, side) -> [(page, turned)] of the pages drawn, left to right."""
    root = ET.fromstring(svg)
    sides = {}
    for g in root.iter(SVG + "g"):
        if g.get("class") != "side":
            continue
        pages = []
        for p in g.iter(SVG + "g"):
            if p.get("class") != "page":
                continue
            box = p.find(SVG + "rect")
            x = float(box.get("x")) + float(box.get("width")) / 2
            # The number and its underline turn as one.
            number = p.find(SVG + "g")
            turn = 0 if number is None else int(number.get("transform").split()[0][7:])
            label = p.get("data-page")
            pages.append((x, None if label == "-" else (int(label), turn == 180)))
        sides[(g.get("data-file"), int(g.get("data-side")))] = [
            p for _, p in sorted(pages, key=lambda t: t[0])]
    return sides


class PlanTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.results = {}
        if shutil.which("gs") is None or shutil.which("pdftoppm") is None:
            return
        cls.results = qstest.in_parallel(
            {i: functools.partial(run_case, c) for i, c in enumerate(CASES)})

    def setUp(self):
        gsutil.require(self, "gs", "pdftoppm", "qpdf")

    def result(self, i):
        got = self.results[i]
        if isinstance(got, Exception):
            raise got
        return got

    def test_plan_writes_nothing_but_its_picture(self):
        for i, case in enumerate(CASES):
            with self.subTest(case=case):
                plan, real, _ = self.result(i)
                self.assertEqual(plan.rc, 0, plan.err)
                self.assertEqual(plan.err, b"")
                self.assertEqual(sorted(plan.files), ["plan.svg"] if case.svg else [])
                self.assertEqual(real.rc, 0, real.err)

    def test_every_side_shows_the_pages_the_plan_names(self):
        for i, case in enumerate(CASES):
            with self.subTest(case=case):
                plan, _, rendered = self.result(i)
                sides = [s for _, _, ss in parse_plan(plan.out) for s in ss]
                named = {}
                for s in sides:
                    named.setdefault(s["file"], {})[s["n"]] = expected_reading(
                        s, case.action == "C")
                self.assertEqual(sorted(named), sorted(rendered))
                for name, got in rendered.items():
                    self.assertEqual(sorted(named[name]), list(range(1, len(got) + 1)))
                    self.assertEqual([named[name][n + 1] for n in range(len(got))], got,
                                     name)

    def test_sheets_follow_the_page_order_of_the_action(self):
        for i, case in enumerate(CASES):
            with self.subTest(case=case):
                plan, _, _ = self.result(i)
                if not case.oracle:
                    continue
                flags = [a for a in case.args[1:] if a[:2] in ("-b", "-a", "-s", "-p")]
                page = lambda j: j + 1 if 0 <= j < case.count else None
                order = qstest.page_order(case.action, case.count, flags)
                # The side written to `front` faces the inside: psprint_2 of two
                # files, the first side of each sheet of one.
                inside = "first" if case.one_file else "back"
                got = []
                for _, _, (a, b) in parse_plan(plan.out):
                    front, back = (a, b) if a["which"] == inside else (b, a)
                    got.append(front["pages"] + back["pages"])
                self.assertEqual(got, [tuple(page(j) for j in s) for s in order])

    def test_counts_are_those_of_the_report(self):
        for i, case in enumerate(CASES):
            with self.subTest(case=case):
                plan, real, _ = self.result(i)
                head = plan.out.split(b"Plan of the book, nothing written: ")[1]
                self.assertEqual(COUNTS.search(head.split(b"\n")[0]).groups(),
                                 COUNTS.search(real.out).groups())
                self.assertEqual(len(parse_plan(plan.out)),
                                 int(COUNTS.search(real.out).group(2)))

    def test_picture_draws_each_side_as_printed(self):
        for i, case in enumerate(CASES):
            with self.subTest(case=case):
                plan, _, rendered = self.result(i)
                if not case.svg:
                    continue
                drawn = svg_sides(plan.files["plan.svg"])
                self.assertEqual(len(drawn), sum(len(v) for v in rendered.values()))
                for name, sides in rendered.items():
                    for n, got in enumerate(sides, 1):
                        want = [got] if case.action == "C" else list(got)
                        self.assertEqual(drawn[(name, n)], want, (name, n))


def blank_pages(count):
    return qstest.document([b"showpage\n"] * count, creator="blank")


def ink_rows(side):
    """The rows of a rendered side that carry ink."""
    row = 3 * side.width
    white = b"\xff" * row
    return [y for y in range(side.height)
            if side.data[y * row:(y + 1) * row] != white]


class LengthsTest(unittest.TestCase):
    """The creep and the marks the plan names, measured on the book."""

    DPI = 72

    def setUp(self):
        gsutil.require(self, "gs")

    def book_and_plan(self, args, data):
        plan = qstest.run(args + ["--plan", "doc.ps"], inputs={"doc.ps": data})
        self.assertEqual((plan.rc, plan.files), (0, {}), plan.err)
        keep = []
        real = qstest.run(args + ["doc.ps"], inputs={"doc.ps": data}, keep=keep)
        try:
            self.assertEqual(real.rc, 0, real.err)
            sides = {n: gsutil.render(os.path.join(keep[0], n), gsutil.A4, self.DPI)
                     for n in ("psprint_1.ps", "psprint_2.ps")}
        finally:
            shutil.rmtree(keep[0], ignore_errors=True)
        return parse_plan(plan.out), sides

    def test_creep_is_the_shift_of_the_pages(self):
        sheets, sides = self.book_and_plan(
            ["-B", "-s4", "-b0", "-a0", "--creep=0.7"], ps_numbered(32, gsutil.A4))
        pixel = 25.4 / self.DPI
        edges = {}
        for (number, head, (first, _)), side in zip(sheets, sides["psprint_1.ps"]):
            creep = float(re.search(r"creep ([\d.]+) mm", head).group(1))
            place = re.search(r"sheet (\d+) of", head).group(1)
            # The left page's outer edge: the lowest row with ink.
            edge = (side.height - 1 - max(ink_rows(side))) * pixel
            edges.setdefault(head.split(",")[0], {})[place] = (edge, creep)
        self.assertEqual(len(edges), 2)
        for signature in edges.values():
            outer, zero = signature["1"]
            self.assertEqual(zero, 0)
            self.assertEqual(len(signature), 4)
            for edge, creep in signature.values():
                self.assertAlmostEqual(edge - outer, creep, delta=pixel)
            self.assertAlmostEqual(signature["4"][1], 3 * 0.7, places=6)

    def test_marks_stand_where_the_plan_says(self):
        # Blank pages: the marks are all the ink there is.
        sheets, sides = self.book_and_plan(
            ["-B", "-s2", "--marks=fold,sew,collate", "--sew-stations=3"],
            blank_pages(12))
        mm = self.DPI / 25.4
        planned = [s for _, _, ss in sheets for s in ss]
        for s in planned:
            side = sides[s["file"]][s["n"] - 1]
            notes = s["notes"]
            fold = side.height // 2
            ink = lambda x, y: side.rgb(x, y) != b"\xff\xff\xff"
            # Fold lines at both edges, then across the fold 1 mm off it.
            self.assertEqual("fold lines" in notes,
                             any(ink(x, y) for x in range(0, int(6 * mm))
                                 for y in range(fold - 2, fold + 2)))
            row = fold - int(1 * mm)
            runs = sum(1 for x in range(1, side.width)
                       if ink(x, row) and not ink(x - 1, row))
            collation = re.search(r"collation mark ([\d.]+) mm", notes)
            stations = re.search(r"(\d+) sewing stations?", notes)
            self.assertEqual(runs, (1 if collation else 0) +
                             (int(stations.group(1)) if stations else 0), notes)
            if collation:
                first_ink = min(x for x in range(int(9 * mm), side.width)
                                if ink(x, row))
                self.assertAlmostEqual(first_ink / mm, float(collation.group(1)),
                                       delta=1.5 / mm + 0.5)


class PlanFileTest(unittest.TestCase):

    def test_picture_in_a_missing_folder_is_an_error(self):
        r = qstest.run(["-B", "--plan=none/plan.svg", "doc.ps"],
                       inputs={"doc.ps": qstest.document(4)})
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.err, b"Error: cannot create output file `none/plan.svg'\n")
        self.assertEqual(r.files, {})

    def test_picture_never_replaces_an_input(self):
        doc = qstest.document(4)
        r = qstest.run(["-B", "--plan=doc.svg", "doc.svg"],
                       inputs={"doc.svg": doc})
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.err, b"Error: output file `doc.svg' is also an input file\n")

    def test_earlier_files_stay(self):
        earlier = {"psprint_1.ps": b"one", "psprint_2.ps": b"two",
                   "doc.ps": qstest.document(4)}
        keep = []
        r = qstest.run(["-B", "--plan", "doc.ps"], inputs=earlier, keep=keep)
        try:
            for name, data in earlier.items():
                with open(os.path.join(keep[0], name), "rb") as f:
                    self.assertEqual(f.read(), data)
            self.assertEqual(sorted(os.listdir(keep[0])), sorted(earlier))
        finally:
            shutil.rmtree(keep[0], ignore_errors=True)
        self.assertEqual(r.rc, 0)

    def test_plan_that_cannot_be_printed_leaves_no_picture(self):
        folder = tempfile.mkdtemp(prefix="qs-plan-")
        try:
            with open(os.path.join(folder, "doc.ps"), "wb") as f:
                f.write(qstest.document(4))
            with open("/dev/full", "wb") as full:
                proc = subprocess.run(
                    [qstest.executable(qstest.A4_DUO), "-B", "--plan=p.svg", "doc.ps"],
                    cwd=folder, stdout=full, stderr=subprocess.PIPE)
            self.assertEqual(proc.returncode, 1)
            self.assertTrue(proc.stderr.startswith(
                b"Error: write error on standard output\n"), proc.stderr)
            self.assertEqual(os.listdir(folder), ["doc.ps"])
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_page_numbers_that_are_not_places(self):
        bodies = [b"showpage\n"] * 6
        doc = qstest.document(bodies).replace(b"%%Page: 1 1", b"%%Page: 5 1")
        for k in range(2, 7):
            doc = doc.replace(b"%%%%Page: %d %d" % (k, k), b"%%%%Page: %d %d" % (k + 4, k))
        r = qstest.run(["-F", "-p7-8", "--plan", "doc.ps"], inputs={"doc.ps": doc})
        self.assertEqual(r.rc, 0, r.err)
        self.assertIn(b"Pages 1 to 6 carry the page numbers 5 to 10 that -p selects.\n",
                      r.out)
        sides = [s["pages"] for _, _, ss in parse_plan(r.out) for s in ss]
        self.assertEqual(sides, [(3, 4), (1, 2)])


if __name__ == "__main__":
    unittest.main()
