"""The program's entry through the four executables: the action from the
program name or the first argument, where the flags end, standard input,
argument files, and the defaults of each build as they show in the output."""
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from qstest import (A4_DUO, A4_SOLO, DELIVERABLES, LETTER_DUO, LETTER_SOLO,
                    document, executable, run)

INPUT = {"in.ps": document(4)}
ACTION_NAMES = {"B": b"Quirestitch", "C": b"Pagerelay", "F": b"Crimpleaf",
                "G": b"Spinepaste"}
BAD_ACTION = b"Action indicator is not B, C, G or F\n\n"
NO_FILES = b"There are no files to process\n\n"
UNKNOWN_FLAG = b"Unknown flag\n\n"
USAGE_START = b"Call is: quirestitch -[BCGF] [flags ...] [file | -] ...  "
ONE_FILE = {A4_DUO: False, A4_SOLO: True, LETTER_DUO: False, LETTER_SOLO: True}
MILLIMETRES = {A4_DUO: True, A4_SOLO: True, LETTER_DUO: False,
               LETTER_SOLO: False}
MM = 0.03937007874015748
A4_WIDTH = 8.276490001840969
A4_HEIGHT = 11.704724409448819


def action_of(result):
    """The action that the closing report names."""
    m = re.match(rb"Input file `[^']*' originates from [^\n]*\n"
                 rb"(?:[^\n]*\n)*?`(\w+)' produced", result.out)
    return m and m.group(1)


class Action(unittest.TestCase):
    def assert_usage_failure(self, r, message):
        self.assertEqual(r.rc, 1)
        self.assertTrue(r.err.startswith(message + USAGE_START), r.err[:200])
        self.assertEqual(r.out, b"")
        self.assertEqual(r.files, {})

    def test_from_program_name(self):
        names = [("book", "B"), ("Book", "B"), ("copy", "C"), ("COPY", "C"),
                 ("fold", "F"), ("Fold", "F"), ("glue", "G"), ("Glue", "G"),
                 ("g.exe", "G"), ("c", "C"), ("x\\folder", "F"),
                 ("a:b:glue", "G")]
        for deliverable in DELIVERABLES:
            for name, action in names:
                with self.subTest(deliverable=deliverable, name=name):
                    r = run(["in.ps"], deliverable=deliverable, name=name,
                            inputs=INPUT)
                    self.assertEqual(r.rc, 0, r.err)
                    self.assertEqual(r.err, b"")
                    self.assertEqual(action_of(r), ACTION_NAMES[action])

    def test_other_names_fail(self):
        names = ["quirestitch", "Quirestitch", A4_DUO, LETTER_SOLO,
                 "9glue", "_book", "@copy", "\xe9fold", "glue\\x", "book:",
                 "alpha", "Zed"]
        for deliverable in DELIVERABLES:
            for name in names:
                with self.subTest(deliverable=deliverable, name=name):
                    r = run(["-d", "in.ps"], deliverable=deliverable,
                            name=name, inputs=INPUT)
                    self.assert_usage_failure(r, BAD_ACTION)

    def test_first_argument(self):
        # (program name, arguments, the action or the message of a failure)
        cases = [
            ("quirestitch", ["-C", "in.ps"], "C"),
            ("book", ["-C", "in.ps"], "C"),
            ("glue", ["-Cxyz", "in.ps"], "C"),
            ("quirestitch", ["-Fold", "-d", "in.ps"], "F"),
            ("copy", ["-B", "in.ps"], "B"),
            ("quirestitch", ["-A", "in.ps"], BAD_ACTION),
            ("book", ["-A", "in.ps"], BAD_ACTION),
            ("book", ["-Z", "in.ps"], BAD_ACTION),
            # Lower case is not an action flag.
            ("book", ["-c", "in.ps"], UNKNOWN_FLAG),
            ("quirestitch", ["-c", "in.ps"], BAD_ACTION),
            # Only the first argument can name the action.
            ("quirestitch", ["-G", "-B", "in.ps"], UNKNOWN_FLAG),
            ("book", ["-d", "-B", "in.ps"], UNKNOWN_FLAG),
            # The action is checked before the flags and the files.
            ("quirestitch", ["-A", "-q"], BAD_ACTION),
            ("9", ["-q", "-d"], BAD_ACTION),
            ("quirestitch", ["-d"], BAD_ACTION),
            ("quirestitch", [], BAD_ACTION),
            ("book", ["-q"], UNKNOWN_FLAG),
            ("book", [], NO_FILES),
            ("quirestitch", ["-G"], NO_FILES),
            ("glue", ["-d", "-p3", "-w100", "-ofoo"], NO_FILES),
        ]
        for deliverable in DELIVERABLES:
            for name, args, expected in cases:
                with self.subTest(deliverable=deliverable, name=name, args=args):
                    r = run(args, deliverable=deliverable, name=name,
                            inputs=INPUT)
                    if isinstance(expected, bytes):
                        self.assert_usage_failure(r, expected)
                    else:
                        self.assertEqual(r.rc, 0, r.err)
                        self.assertEqual(action_of(r), ACTION_NAMES[expected])


class FilesAndFlags(unittest.TestCase):
    def test_flags_end_at_the_first_file(self):
        # "-2" and "-d" after a file are input names, read as such.
        inputs = {"file1": document(2), "-2": document(2), "-d": document(2)}
        for deliverable in DELIVERABLES:
            with self.subTest(deliverable=deliverable):
                r = run(["-G", "-d", "file1", "-2"], deliverable=deliverable,
                        inputs=inputs)
                self.assertEqual(r.rc, 0, r.err)
                self.assertIn(b"Input file `-2' originates", r.out)
                self.assertEqual(sorted(r.files), ["psprint.ps"])
                r = run(["-G", "file1", "-d"], deliverable=deliverable,
                        inputs=inputs)
                self.assertEqual(r.rc, 0, r.err)
                self.assertIn(b"Input file `-d' originates", r.out)
                self.assertEqual(len(r.files), 1 if ONE_FILE[deliverable] else 2)

    def test_missing_file_after_the_flags(self):
        r = run(["-G", "-d", "in.ps", "-2"], inputs=INPUT)
        self.assertEqual(r.rc, 1)
        self.assertEqual(
            r.err, b"Error: cannot open input file `-2': No such file or directory\n")
        self.assertEqual(r.files, {})

    def test_dash_is_standard_input(self):
        doc = document([b"(from stdin) show showpage\n"])
        for deliverable in DELIVERABLES:
            with self.subTest(deliverable=deliverable):
                r = run(["-G", "-d", "-"], deliverable=deliverable, stdin=doc)
                self.assertEqual(r.rc, 0, r.err)
                self.assertTrue(r.out.startswith(b"Input file `-' originates"))
                self.assertIn(b"(from stdin) show showpage\n",
                              r.files["psprint.ps"])
        # "-" ends the flags: what follows is a file name.
        r = run(["-G", "-", "-d"], stdin=doc, inputs={"-d": document(1)})
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(sorted(r.files), ["psprint_1.ps", "psprint_2.ps"])

    def test_argument_files(self):
        inputs = {"in.ps": document(2), "args": b"-G -d\n'in.ps'\n",
                  "empty": b""}
        r = run(["@args"], name="quirestitch", inputs=inputs)
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(action_of(r), b"Spinepaste")
        self.assertEqual(sorted(r.files), ["psprint.ps"])
        # An empty file takes its argument away, before the action is chosen.
        r = run(["@empty", "-C", "in.ps"], name="glue", inputs=inputs)
        self.assertEqual(r.rc, 0, r.err)
        self.assertEqual(action_of(r), b"Pagerelay")
        r = run(["-G", "@empty"], inputs=inputs)
        self.assertEqual(r.rc, 1)
        self.assertTrue(r.err.startswith(NO_FILES + USAGE_START))
        # An '@' argument that names no file stays as it is.
        r = run(["-G", "@nothing"], inputs=inputs)
        self.assertEqual(r.rc, 1)
        self.assertEqual(
            r.err,
            b"Error: cannot open input file `@nothing': No such file or directory\n")

    def run_fed(self, args, feed=None, stdin=None, **popen):
        """Runs `args` in a folder holding in.ps and a FIFO, with `stdin`
        (bytes) on a pipe; `feed(folder)` writes to the run while it goes.
        Returns the status, both streams and the files the run made."""
        folder = tempfile.mkdtemp(prefix="qs-e2e-stream-")
        try:
            with open(os.path.join(folder, "in.ps"), "wb") as f:
                f.write(document(2))
            os.mkfifo(os.path.join(folder, "fifo"))
            proc = subprocess.Popen(
                args, cwd=folder, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE,
                stdin=subprocess.DEVNULL if stdin is None else subprocess.PIPE,
                **popen)
            if feed:
                feed(folder)
            out, err = proc.communicate(stdin, timeout=60)
            made = sorted(set(os.listdir(folder)) - {"in.ps", "fifo"})
            return proc.returncode, out, err, made
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_argument_files_from_streams(self):
        # Any readable file: a pipe on standard input, a process
        # substitution, a pipe handed down as a descriptor, a FIFO whose
        # writer comes after the program opened it and pauses in the middle.
        program = executable(A4_DUO)
        words = b"-G -d 'in.ps'\n"

        def to_fifo(folder):
            with open(os.path.join(folder, "fifo"), "wb", buffering=0) as f:
                f.write(words[:5])
                time.sleep(0.3)
                f.write(words[5:])

        reader, writer = os.pipe()
        os.write(writer, words)
        os.close(writer)
        cases = [
            ("pipe", [program, "@/dev/stdin"], None, {"stdin": words}),
            ("process substitution",
             ["bash", "-c", 'exec "$0" @<(printf %s "$1")', program,
              words.decode()], None, {}),
            ("descriptor", [program, "@/dev/fd/%d" % reader], None,
             {"pass_fds": (reader,)}),
            ("FIFO", [program, "@fifo"], to_fifo, {}),
        ]
        try:
            for what, args, feed, popen in cases:
                with self.subTest(what):
                    rc, out, err, made = self.run_fed(args, feed, **popen)
                    self.assertEqual((rc, err), (0, b""))
                    self.assertIn(b"`Spinepaste' produced one file", out)
                    self.assertEqual(made, ["psprint.ps"])
        finally:
            os.close(reader)

        # Standard input read as an argument file is consumed: a later "-"
        # finds it empty, as a second "-" does.
        rc, out, err, made = self.run_fed([program, "@/dev/stdin", "-"],
                                          stdin=b"-G in.ps")
        self.assertEqual(
            (rc, err, made),
            (1, b"Error: input file `-' is not a Structured PostScript file\n",
             []))
        # A descriptor that is not open stays as it is.
        rc, out, err, made = self.run_fed([program, "-G", "@/dev/fd/9"])
        self.assertEqual(
            (rc, err, made),
            (1, b"Error: cannot open input file `@/dev/fd/9': "
                b"No such file or directory\n", []))


def translate(a, b):
    return ("%g 72 mul %g 72 mul translate" % (a, b)).encode()


def placement_lines(width, height, magnification=0.0):
    """The scale, the second number of the centring translation, and the
    right page's translation of a sheet side."""
    a = width / height if height != 0 else 0.0
    b = (0.5 * height) / width if width != 0 else 0.0
    s = (magnification + 100) * (a if a < b else b) / 100
    return (("%g dup scale" % s).encode(),
            ("%g" % (-width / (2 * s) - 0.5 * height)).encode(),
            translate((0.5 * height + 0.5 * 0) / s, 0))


class Defaults(unittest.TestCase):
    DOC = {"in.ps": document(2)}

    def side(self, deliverable, args):
        r = run(["-G", "-d"] + args + ["in.ps"], deliverable=deliverable,
                inputs=self.DOC)
        self.assertEqual(r.rc, 0, r.err)
        return r.files["psprint.ps"].split(b"\n")

    def test_paper_of_each_build(self):
        for deliverable in DELIVERABLES:
            mm = MILLIMETRES[deliverable]
            width, height = (A4_WIDTH, A4_HEIGHT) if mm else (8.5, 11.0)
            cases = [
                ([], width, height, 0.0),
                (["-w100"], 100 * MM if mm else 100.0, height, 0.0),
                (["-h100"], width, 100 * MM if mm else 100.0, 0.0),
                (["-m5"], width, height, 5.0),
            ]
            for args, w, h, m in cases:
                with self.subTest(deliverable=deliverable, args=args):
                    lines = self.side(deliverable, args)
                    scale, centre_y, right = placement_lines(w, h, m)
                    # One sheet, two sides, two pages on each.
                    at = [i for i, l in enumerate(lines)
                          if l.endswith(b" dup scale")]
                    self.assertEqual([lines[i] for i in at], [scale] * 4)
                    for i in at:
                        self.assertTrue(lines[i + 1].endswith(
                            b" 72 mul " + centre_y + b" 72 mul translate"),
                            lines[i + 1])
                    self.assertEqual(lines.count(right), 2, right)
        # The figures of both papers, written out.
        a4 = self.side(A4_DUO, [])
        self.assertIn(b"0.707107 dup scale", a4)
        self.assertTrue(any(l.endswith(b" 72 mul -11.7047 72 mul translate")
                            for l in a4))
        self.assertIn(b"8.27649 72 mul 0 72 mul translate", a4)
        letter = self.side(LETTER_SOLO, [])
        self.assertIn(b"0.647059 dup scale", letter)
        self.assertIn(b"8.5 72 mul 0 72 mul translate", letter)
        self.assertIn(b"0.336361 dup scale", self.side(A4_SOLO, ["-w100"]))
        self.assertIn(b"0.055 dup scale", self.side(LETTER_DUO, ["-w100"]))

    def test_output_files_of_each_build(self):
        two = ["psprint_1.ps", "psprint_2.ps"]
        for deliverable in DELIVERABLES:
            for args, one in (([], ONE_FILE[deliverable]), (["-d"], True),
                              (["-2"], False), (["-d", "-2"], False),
                              (["-2", "-d"], True)):
                with self.subTest(deliverable=deliverable, args=args):
                    r = run(["-F"] + args + ["in.ps"], deliverable=deliverable,
                            inputs=self.DOC)
                    self.assertEqual(r.rc, 0, r.err)
                    self.assertEqual(sorted(r.files),
                                     ["psprint.ps"] if one else two)

    def test_blank_pages_of_each_action(self):
        # 5 pages: B adds 4 before and at least 4 after (16 positions, 4
        # sheets; 2 after would make 3); C, F and G add none before and
        # fill only the last sheet.
        for deliverable in DELIVERABLES:
            for action, sheets in (("-B", b"1 signature, requiring 4 sheets"),
                                   ("-C", b"3 sheets"), ("-F", b"2 sheets"),
                                   ("-G", b"2 sheets")):
                with self.subTest(deliverable=deliverable, action=action):
                    r = run([action, "-d", "in.ps"], deliverable=deliverable,
                            inputs={"in.ps": document(5)})
                    self.assertEqual(r.rc, 0, r.err)
                    self.assertTrue(r.out.endswith(
                        b"This file prints " + sheets + b" of paper.\n"), r.out)

    def test_nothing_printed_is_success(self):
        for deliverable in DELIVERABLES:
            with self.subTest(deliverable=deliverable):
                r = run(["-B", "-p99", "in.ps"], deliverable=deliverable,
                        inputs=self.DOC)
                self.assertEqual(r.rc, 0, r.err)
                self.assertIn(b" nothing, since the input file did not", r.out)


if __name__ == "__main__":
    unittest.main()
