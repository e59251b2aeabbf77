"""The books through the executables: which pages each sheet side carries,
for the bound, folder and glued books and the copy, in one-file and two-file
mode, and a whole run of a 41-page document from a Windows 95 driver.

Every test page carries the marker line "(page N) show"; the order of the
embedded documents on each side is read back from the output files.
"""
import re
import unittest

from qstest import (A4_DUO, A4_SOLO, LETTER_DUO, LETTER_SOLO, document,
                    page_order, run)

PAGE_LINE = re.compile(rb"^%%Page: (-?\d+) (\d+)\n", re.M)
EMBEDDED = re.compile(rb"%%BeginDocument: two_in_one\n(.*?)%%EndDocument\n", re.S)
MARKER = re.compile(rb"\(page (\d+)\) show")
MAX = 2147483647


def marker_of(text):
    """The page number of a page text; 0 for a blank page."""
    found = MARKER.findall(text)
    if len(found) > 1:
        raise AssertionError("two pages in one place: %r" % text)
    return int(found[0]) if found else 0


def sides_of(data):
    """Each output page of a file: (label, ordinal, body)."""
    heads = list(PAGE_LINE.finditer(data))
    trailer = data.rindex(b"%%Trailer\n")
    out = []
    for n, m in enumerate(heads):
        end = heads[n + 1].start() if n + 1 < len(heads) else trailer
        out.append((int(m.group(1)), int(m.group(2)), data[m.end():end]))
    return out


def two_up_pages(body):
    """The pages on a two-up side, left and right."""
    docs = EMBEDDED.findall(body)
    if len(docs) != 2:
        raise AssertionError("not a two-up side: %r" % body[:300])
    return tuple(marker_of(d) for d in docs)


def sheets_of(r, two_files):
    """Per sheet: (front left, front right, back left, back right)."""
    if two_files:
        front = [two_up_pages(b) for _, _, b in sides_of(r.files["psprint_2.ps"])]
        back = [two_up_pages(b) for _, _, b in sides_of(r.files["psprint_1.ps"])]
        if len(front) != len(back):
            raise AssertionError("front and back differ in sides")
    else:
        sides = [two_up_pages(b) for _, _, b in sides_of(r.files["psprint.ps"])]
        front, back = sides[0::2], sides[1::2]
    return [f + b for f, b in zip(front, back)]


def numbers(count, sheets):
    """Sheets of physical page indices as page numbers, 0 for blank."""
    return [tuple(i + 1 if 0 <= i < count else 0 for i in s) for s in sheets]


def pages_count(data):
    return int(re.search(rb"%%Pages: (\d+)\n\Z", data).group(1))


# (action, pages, flags, report's last line); the sheets expected are the
# oracle's (qs_page_order), the worked examples are those of plan_test.cc.
TWO_UP = [
    ("G", 10, [], "3 sheets of paper"),
    ("F", 10, [], "3 sheets of paper"),
    ("G", 4, ["-a8"], "2 sheets of paper"),
    ("F", 4, ["-b4"], "1 sheet of paper"),
    ("F", 1, [], "1 sheet of paper"),
    ("G", 1, [], "1 sheet of paper"),
    ("G", 10, ["-p9,3,9,5"], "2 separate sheets of paper"),
    ("F", 10, ["-p11-20"], "nothing, since the input file did not contain the requested pages"),
    ("B", 8, ["-b0", "-a0"], "1 signature, requiring 2 sheets of paper"),
    ("B", 41, [], "3 signatures, requiring 13 sheets of paper"),
    ("B", 41, ["-p15-16"], "1 signature, requiring 5 sheets of paper"),
    ("B", 41, ["-p5,30"], "2 separate sheets of paper"),
    ("B", 3, [], "1 signature, requiring 3 sheets of paper"),
    # One sheet a signature; the blank-only ones hold no page of the range.
    ("B", 6, ["-s1"], "2 signatures, requiring 2 sheets of paper"),
    # One signature of 11 sheets: page 1 is on the outermost.
    ("B", 41, ["-s0", "-b0", "-a0", "-p1"], "1 sheet of paper"),
    # 7 signatures of 2 sheets but the fourth, of 1.
    ("B", 41, ["-s2"], "7 signatures, requiring 13 sheets of paper"),
]


class TwoUpOrders(unittest.TestCase):
    def test_page_orders(self):
        for action, count, flags, report in TWO_UP:
            sheets = page_order(action, count, flags)
            for deliverable, two_files in ((A4_DUO, True), (LETTER_SOLO, False)):
                with self.subTest(action=action, count=count, flags=flags,
                                  two_files=two_files):
                    r = run(["-" + action] + flags + ["in.ps"], deliverable=deliverable,
                            inputs={"in.ps": document(count)})
                    self.assertEqual(r.rc, 0, r.err)
                    prints = b"These files print " if two_files else b"This file prints "
                    self.assertTrue(r.out.endswith(prints + report.encode() + b".\n"), r.out)
                    self.assertEqual(sheets_of(r, two_files), numbers(count, sheets))
                    # Sides are numbered through each stream, label and ordinal alike.
                    for name, data in r.files.items():
                        sides = sides_of(data)
                        self.assertEqual([(a, b) for a, b, _ in sides],
                                         [(n, n) for n in range(1, len(sides) + 1)], name)
                        self.assertEqual(pages_count(data), len(sides), name)


class CopyOrders(unittest.TestCase):
    # (pages, flags, pairs); the pairs expected are the oracle's.
    CASES = [
        (5, [], 3),
        (5, ["-p4"], 1),
        (5, ["-b3", "-a9"], 3),
        (1, [], 1),
        (4, [], 2),
        (4, ["-p7-9"], 0),
    ]

    def copied(self, data):
        """(label, page) of every copied page; a blank page is "showpage"."""
        out = []
        for label, _, body in sides_of(data):
            self.assertNotIn(b"%%BeginDocument", body)
            if marker_of(body) == 0:
                self.assertEqual(body, b"showpage\n")
            out.append((label, marker_of(body)))
        return out

    def test_copy(self):
        for count, flags, pairs in self.CASES:
            with self.subTest(count=count, flags=flags):
                order = numbers(count, page_order("C", count, flags))
                self.assertEqual(len(order), pairs)
                front = [f for f, _ in order]
                back = [b for _, b in order]
                inputs = {"in.ps": document(count)}
                r = run(["-C"] + flags + ["in.ps"], deliverable=A4_DUO, inputs=inputs)
                self.assertEqual(r.rc, 0, r.err)
                # Labels are the pages' own numbers; a blank page's is 0.
                self.assertEqual(self.copied(r.files["psprint_2.ps"]), [(p, p) for p in front])
                self.assertEqual(self.copied(r.files["psprint_1.ps"]), [(p, p) for p in back])
                one = run(["-C"] + flags + ["in.ps"], deliverable=A4_SOLO, inputs=inputs)
                both = [p for pair in zip(front, back) for p in pair]
                self.assertEqual(self.copied(one.files["psprint.ps"]), [(p, p) for p in both])
                report = (b"nothing, since the input file did not contain the requested pages"
                          if pairs == 0 else
                          b"%d sheet%s of paper" % (pairs, b"" if pairs == 1 else b"s"))
                self.assertTrue(one.out.endswith(b"This file prints " + report + b".\n"),
                                one.out)


class HugeCounts(unittest.TestCase):
    # Blank pages and signatures at the limits of the counts: the books
    # carry the text on the first sheets and end there.
    CASES = [
        ("B", ["-a%d" % MAX], "3 signatures, requiring 15 sheets of paper", 15),
        ("B", ["-b%d" % MAX], "3 signatures, requiring 15 sheets of paper", 15),
        ("B", ["-a%d" % MAX, "-p41"], "1 sheet of paper", 1),
        ("B", ["-b%d" % MAX, "-a%d" % MAX, "-s1"],
         "11 signatures, requiring 11 sheets of paper", 11),
        ("B", ["-s%d" % MAX], "1 signature, requiring 13 sheets of paper", 13),
        ("F", ["-b%d" % MAX, "-a%d" % MAX], "11 sheets of paper", 11),
        ("G", ["-b%d" % MAX, "-a%d" % MAX], "21 sheets of paper", 21),
        ("C", ["-b%d" % MAX, "-a%d" % MAX], "21 sheets of paper", 21),
    ]

    def test_limits(self):
        for action, flags, report, sides in self.CASES:
            with self.subTest(action=action, flags=flags):
                r = run(["-" + action] + flags + ["in.ps"], deliverable=A4_SOLO,
                        inputs={"in.ps": document(41)}, timeout=60)
                self.assertEqual(r.rc, 0, r.err)
                self.assertTrue(r.out.endswith(b"This file prints " + report.encode() + b".\n"),
                                r.out)
                data = r.files["psprint.ps"]
                self.assertEqual(pages_count(data), 2 * sides)
                shown = [marker_of(b) for _, _, b in sides_of(data)] if action == "C" else [
                    p for _, _, b in sides_of(data) for p in two_up_pages(b)]
                if "-p41" in flags:
                    self.assertIn(41, shown)
                else:
                    self.assertEqual(sorted(p for p in shown if p), list(range(1, 42)))


class UnterminatedPage(unittest.TestCase):
    def test_end_of_placed_page_starts_a_line(self):
        # The last page of an input without trailer lacks its final LF.
        doc = document([b"(page 1) show showpage\n", b"(page 2) show showpage"],
                       trailer=False)
        r = run(["-F", "in.ps"], deliverable=A4_SOLO, inputs={"in.ps": doc})
        self.assertEqual(r.rc, 0, r.err)
        data = r.files["psprint.ps"]
        self.assertIn(b"\n(page 2) show showpage\n%%EndDocument\nTwoState end restore\n", data)
        self.assertEqual(sheets_of(r, False), [(1, 2, 0, 0)])


class TypicalRun(unittest.TestCase):
    """41 pages from the Windows 95 driver, bound in signatures of 2 sheets."""

    SETUP = (b"%%BeginPageSetup\nsave 100 dict begin\n/TwoState exch def\n/LH {} def\n"
             b"0 72 mul 0 72 mul translate\n90 rotate\n0.707107 dup scale\n"
             b"0 72 mul -11.7047 72 mul translate\n%%EndPageSetup\n")

    def test_thesis(self):
        pages = [b"(page %d) show LH\n" % p for p in range(1, 42)]
        thesis = document(pages, creator="PSCRIPT.DRV Version 4.0",
                          prolog=b"/LH {showpage} bind def\n")
        r = run(["-B", "-s2", "thesis.ps"], deliverable=A4_DUO,
                inputs={"thesis.ps": thesis})
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(r.err, b"")
        self.assertEqual(
            r.out,
            b"Input file `thesis.ps' originates from Windows 95 PSCRIPT, Version 4.0.\n"
            b"`Quirestitch' produced the files `psprint_1.ps' and `psprint_2.ps'.\n"
            b"These files print 7 signatures, requiring 13 sheets of paper.\n")
        self.assertEqual(sorted(r.files), ["psprint_1.ps", "psprint_2.ps"])
        head = (b"%!PS-Adobe-3.0\n%%Creator: QuireStitch, using input from:\n"
                b"%%Creator: PSCRIPT.DRV Version 4.0\n%%Pages: 41\n%%EndComments\n"
                b"/LH {showpage} bind def\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n")
        for name in r.files:
            data = r.files[name]
            with self.subTest(file=name):
                self.assertTrue(data.startswith(head))
                self.assertTrue(data.endswith(b"%%Trailer\n%%EOF\n%%Pages: 13\n"))
                sides = sides_of(data)
                self.assertEqual([(a, b) for a, b, _ in sides],
                                 [(n, n) for n in range(1, 14)])
                for _, _, body in sides:
                    # Two placed pages, each with the driver's eject made
                    # harmless, and one showpage for the side.
                    self.assertEqual(body.count(self.SETUP), 2)
                    self.assertEqual(body.count(b"/LH {} def\n"), 2)
                    self.assertEqual(body.count(b"TwoState end restore\n"), 2)
                    self.assertTrue(body.endswith(b"TwoState end restore\nshowpage\n"))
        # The first sheet is the outer sheet of the first signature: blank
        # and page 1 on the side printed second, page 2 and blank behind.
        first_front = r.files["psprint_2.ps"][len(head):]
        self.assertTrue(first_front.startswith(
            b"%%Page: 1 1\n" + self.SETUP + b"0 72 mul 0 72 mul translate\n"
            b"%%BeginDocument: two_in_one\n%%EndDocument\nTwoState end restore\n"
            + self.SETUP + b"8.27649 72 mul 0 72 mul translate\n"
            b"%%BeginDocument: two_in_one\n(page 1) show LH\n%%EndDocument\n"
            b"TwoState end restore\nshowpage\n%%Page: 2 2\n"))
        sheets = sheets_of(r, True)
        self.assertEqual(len(sheets), 13)
        self.assertEqual(sheets[0], (0, 1, 2, 0))
        self.assertEqual(sheets[6], (22, 23, 24, 21))  # the one-sheet signature
        self.assertEqual(sorted(p for s in sheets for p in s if p), list(range(1, 42)))


if __name__ == "__main__":
    unittest.main()
