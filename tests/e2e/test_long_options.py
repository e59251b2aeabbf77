"""The long options through the executables: their messages and status, a
long form writing what its flag writes, and --help telling the truth about
the program: every option it names is taken, every default it states is the
one a run uses."""
import math
import re
import unittest

from pdfutil import numbered_pdf
from qstest import A4_DUO, A4_SOLO, DELIVERABLES, LETTER_DUO, LETTER_SOLO, document, run
from test_cmdline import help_text, usage

INPUT = {"in.ps": document(9)}
PDF_INPUT = {"thesis.pdf": numbered_pdf(6)}


def option_error(shown, reason):
    return b"Error in option `%s': %s; see `--help'\n" % (shown, reason)


class Messages(unittest.TestCase):
    # (program name, arguments, the whole of standard error)
    CASES = [
        ("book", ["--duplex", "thesis.pdf"],
         option_error(b"--duplex", b"unknown option")),
        ("book", ["--duplex=yes", "in.ps"],
         option_error(b"--duplex", b"unknown option")),
        ("glue", ["-d", "--sheets"], option_error(b"--sheets", b"a value is missing")),
        # The next argument is the value, even a file name.
        ("book", ["--sheets", "in.ps"], option_error(b"--sheets in.ps", b"number missing")),
        # What a flag would drop after its number is an error in the long
        # form: no silent inch for a millimetre, no sheet count cut short.
        ("book", ["--sheets=1x", "in.ps"],
         option_error(b"--sheets=1x", b"the value must be a whole number of 0 or more")),
        ("book", ["--after", "3.7", "in.ps"],
         option_error(b"--after 3.7", b"the value must be a whole number of 0 or more")),
        ("book", ["--gutter=2xyz", "in.ps"],
         option_error(b"--gutter=2xyz",
                      b"the value must be a length, in mm, in or pt or in the build's unit")),
        ("book", ["--shift=3,0junk", "in.ps"],
         option_error(b"--shift=3,0junk",
                      b"the value must be a length, in mm, in or pt or in the build's unit")),
        ("book", ["--shift=3,4,5", "in.ps"],
         option_error(b"--shift=3,4,5", b"the value must be two lengths X,Y")),
        ("book", ["--magnify=10x", "in.ps"],
         option_error(b"--magnify=10x", b"the value must be a number of percent")),
        ("book", ["--flip=sideways", "in.ps"],
         option_error(b"--flip=sideways", b"the value must be short or long")),
        ("copy", ["--rtl=1", "in.ps"],
         option_error(b"--rtl=1", b"the option takes no value")),
        ("book", ["--plan=plan.png", "in.ps"],
         option_error(b"--plan=plan.png", b"the file name must end in .svg")),
        ("book", ["--pages=3-1", "in.ps"],
         option_error(b"--pages=3-1", b"numbers in the range are reversed")),
        ("book", ["--test-sheet", "in.ps"],
         option_error(b"--test-sheet", b"a test sheet is made without input files")),
        # One file has no second pass.
        ("book", ["-d", "--second-pass=reversed", "in.ps"],
         option_error(b"--second-pass", b"the option applies to two-file books (-2)")),
        ("book", ["--second-pass=turned", "--test-sheet", "-d"],
         option_error(b"--second-pass", b"the option applies to two-file books (-2)")),
        # The first faulty flag or option ends the run, in its own words.
        ("book", ["-q", "--duplex", "in.ps"], None),
        ("book", ["--duplex", "-q", "in.ps"], option_error(b"--duplex", b"unknown option")),
        ("book", ["-a", "--duplex", "in.ps"], b"Error in flag `-a': number missing\n"),
        ("book", ["--rtl", "--plan", "--marks=cut,fold,bleed", "in.ps"],
         option_error(b"--marks=cut,fold,bleed",
                      b"unknown mark `bleed' (marks: fold, cut, sew, collate)")),
        # The action is checked first.
        ("quirestitch", ["--duplex", "in.ps"],
         b"Action indicator is not B, C, G or F\n\n" + usage(A4_DUO)),
        ("book", ["--rtl", "--sheets=2"], b"There are no files to process\n\n" + usage(A4_DUO)),
    ]

    def test_messages(self):
        for name, args, err in self.CASES:
            with self.subTest(name=name, args=args):
                r = run(args, name=name, inputs={**INPUT, **PDF_INPUT})
                self.assertEqual(r.err, err or b"Unknown flag\n\n" + usage(A4_DUO))
                self.assertEqual((r.rc, r.out, r.files), (1, b"", {}))


class LongFormsWriteWhatTheirFlagsWrite(unittest.TestCase):
    # (action, flags, their long forms)
    CASES = [
        ("-B", ["-s2"], ["--sheets", "2"]),
        ("-B", ["-b1", "-a9"], ["--before=1", "--after", "9"]),
        ("-B", ["-p3-5"], ["--pages", "3-5"]),
        ("-G", ["-p2,7"], ["--pages=2,7"]),
        ("-F", ["-obook"], ["--output", "book"]),
        ("-B", ["-d"], ["--one-file"]),
        ("-C", ["-2"], ["--two-files"]),
        ("-B", ["-w148", "-h210"], ["--paper", "148x210"]),
        ("-G", ["-g12.5"], ["--gutter=12.5"]),
        ("-B", ["-x-3", "-y7"], ["--shift=-3,7"]),
        ("-F", ["-m-12"], ["--magnify", "-12"]),
        ("-B", ["-l", "-r"], ["--left-upside-down", "--right-upside-down"]),
        ("-B", ["-d", "-s3", "-m5"], ["-d", "--sheets=3", "-m5"]),
    ]

    def test_same_files_and_report(self):
        for deliverable in (A4_DUO, LETTER_SOLO):
            for inputs, name in ((INPUT, "in.ps"), (PDF_INPUT, "thesis.pdf")):
                for action, flags, long_form in self.CASES:
                    with self.subTest(deliverable=deliverable, input=name,
                                      args=long_form):
                        a = run([action] + flags + [name], deliverable=deliverable,
                                inputs=inputs)
                        b = run([action] + long_form + [name],
                                deliverable=deliverable, inputs=inputs)
                        self.assertEqual(a.rc, 0, a.err)
                        self.assertEqual((b.rc, b.out, b.err), (a.rc, a.out, a.err))
                        self.assertEqual(b.files, a.files)

    def test_lengths_with_their_units(self):
        # A unit after a length means that unit in either build.
        cases = [(A4_DUO, ["-g25.4", "-x-50.8", "-y12.7"],
                  ["--gutter=1in", "--shift=-144pt,0.5in"]),
                 (LETTER_SOLO, ["-g1", "-x-2", "-y0.5"],
                  ["--gutter=25.4mm", "--shift=-2in,36pt"])]
        for deliverable, flags, long_form in cases:
            with self.subTest(deliverable=deliverable, args=long_form):
                a = run(["-B"] + flags + ["in.ps"], deliverable=deliverable, inputs=INPUT)
                b = run(["-B"] + long_form + ["in.ps"], deliverable=deliverable,
                        inputs=INPUT)
                self.assertEqual(a.rc, 0, a.err)
                self.assertEqual((b.rc, b.out, b.err, b.files), (a.rc, a.out, a.err, a.files))

    def test_named_papers(self):
        # The named sizes against the same sizes as lengths.
        cases = [
            (A4_DUO, "a4", ["-w210", "-h297"]),
            (A4_DUO, "a5", ["-w148", "-h210"]),
            (A4_SOLO, "a3", ["-w297", "-h420"]),
            (A4_DUO, "letter", ["-w215.9", "-h279.4"]),
            (LETTER_DUO, "letter", ["-w8.5", "-h11"]),
            (LETTER_DUO, "legal", ["-w8.5", "-h14"]),
            (LETTER_SOLO, "612x1008pt", ["-w8.5", "-h14"]),
        ]
        for deliverable, paper, flags in cases:
            with self.subTest(deliverable=deliverable, paper=paper):
                a = run(["-G"] + flags + ["in.ps"], deliverable=deliverable,
                        inputs=INPUT)
                b = run(["-G", "--paper=" + paper, "in.ps"],
                        deliverable=deliverable, inputs=INPUT)
                self.assertEqual(a.rc, 0, a.err)
                self.assertEqual((b.rc, b.files), (a.rc, a.files))


class HelpTellsTheTruth(unittest.TestCase):
    ACTION_ROW = re.compile(
        rb"^  (\S+) +-([BCFG])  [^\n]*;\n +(?:(no) blank pages before or after the text"
        rb"|(\d+) blank pages before the text, at least (\d+) after)"
        rb"(?:;\n +(\d+) sheets a signature)?\n", re.M)

    def test_every_option_named_is_taken(self):
        for deliverable in (A4_DUO, LETTER_SOLO):
            names = set(re.findall(rb"(--[a-z][a-z-]*)", help_text(deliverable)))
            self.assertGreater(len(names), 20)
            for name in sorted(names):
                with self.subTest(deliverable=deliverable, option=name):
                    r = run(["-B", name.decode(), "in.ps"],
                            deliverable=deliverable, inputs=INPUT)
                    self.assertNotIn(b"unknown option", r.err)
        # The check above sees an option that is not taken.
        r = run(["-B", "--duplex", "in.ps"], inputs=INPUT)
        self.assertIn(b"unknown option", r.err)

    def rows(self, deliverable):
        rows = self.ACTION_ROW.findall(help_text(deliverable))
        self.assertEqual(sorted(r[1] for r in rows), [b"B", b"C", b"F", b"G"])
        return rows

    def test_stated_defaults_are_those_of_a_run(self):
        doc = {"in.ps": document(41)}
        for deliverable in DELIVERABLES:
            for program, letter, none, before, after, sheets in self.rows(deliverable):
                flags = ["-b0", "-a0"] if none else ["-b" + before.decode(),
                                                     "-a" + after.decode()]
                if sheets:
                    flags.append("-s" + sheets.decode())
                with self.subTest(deliverable=deliverable, program=program):
                    # The installed name runs its action with these defaults.
                    a = run(["in.ps"], deliverable=deliverable, name=program.decode(),
                            inputs=doc)
                    b = run(["-" + letter.decode()] + flags + ["in.ps"],
                            deliverable=deliverable, inputs=doc)
                    self.assertEqual(a.rc, 0, a.err)
                    self.assertEqual((a.out, a.files), (b.out, b.files))
                    if letter == b"B":
                        n = math.ceil((int(before) + 41 + int(after)) / 4)
                        s = math.ceil(n / int(sheets))
                        self.assertRegex(a.out, rb"prints? %d signatures, requiring "
                                         rb"%d sheets of paper\.\n$" % (s, n))

    def test_stated_output_files_and_paper(self):
        for deliverable in DELIVERABLES:
            text = help_text(deliverable)
            m = re.search(rb"^Output: (one|two) files?, (\S+?)(?: and (\S+?))? \(", text,
                          re.M)
            self.assertIsNotNone(m, text)
            stated = sorted(x.decode() for x in m.groups()[1:] if x)
            r = run(["-B", "in.ps"], deliverable=deliverable, inputs=INPUT)
            self.assertEqual(sorted(r.files), stated, deliverable)
            self.assertEqual(len(stated), 1 if m.group(1) == b"one" else 2)
            letter = re.search(rb"the paper is Letter \(([\d.]+) x ([\d.]+) in\)", text)
            self.assertEqual(letter is not None, deliverable in (LETTER_DUO, LETTER_SOLO))
            if letter:
                b = run(["-B", "-w" + letter.group(1).decode(),
                         "-h" + letter.group(2).decode(), "in.ps"],
                        deliverable=deliverable, inputs=INPUT)
                self.assertEqual(b.files, r.files)


if __name__ == "__main__":
    unittest.main()
