"""The command line through the four executables: usage texts, flag
messages, and flag effects that show in the output."""
import os
import re
import subprocess
import unittest

from qstest import (A4_DUO, A4_SOLO, DELIVERABLES, FIXTURES, LETTER_DUO,
                    LETTER_SOLO, document, executable, run)

USAGE_FIXTURE = {
    A4_DUO: "usage-a4-duo.txt",
    A4_SOLO: "usage-a4-solo.txt",
    LETTER_DUO: "usage-letter-duo.txt",
    LETTER_SOLO: "usage-letter-solo.txt",
}


def usage(deliverable):
    with open(os.path.join(FIXTURES, USAGE_FIXTURE[deliverable]), "rb") as f:
        return f.read()


INPUT = {"in.ps": document(4)}


class UsageText(unittest.TestCase):
    # (program name, arguments, message before the usage text)
    CASES = [
        ("quirestitch", ["-B", "-q", "in.ps"], b"Unknown flag"),
        ("quirestitch", ["-G", "-d", "-B", "in.ps"], b"Unknown flag"),
        ("book", ["-c", "in.ps"], b"Unknown flag"),
        ("book", ["-1", "in.ps"], b"Unknown flag"),
        ("book", ["--", "in.ps"], b"Unknown flag"),
        ("book", ["-a3", "-Z", "-x", "in.ps"], b"Unknown flag"),
        ("quirestitch", ["in.ps"], b"Action indicator is not B, C, G or F"),
        ("quirestitch", ["-A", "in.ps"], b"Action indicator is not B, C, G or F"),
        ("9book", ["-d", "in.ps"], b"Action indicator is not B, C, G or F"),
        # The action is checked before the flags and the files.
        ("quirestitch", ["-q"], b"Action indicator is not B, C, G or F"),
        ("quirestitch", [], b"Action indicator is not B, C, G or F"),
        ("quirestitch", ["-B"], b"There are no files to process"),
        ("glue", ["-d", "-p3", "-ofoo"], b"There are no files to process"),
        ("Copy", [], b"There are no files to process"),
    ]

    def test_usage_after_message(self):
        for deliverable in DELIVERABLES:
            expected = usage(deliverable)
            for name, args, message in self.CASES:
                with self.subTest(deliverable=deliverable, name=name, args=args):
                    r = run(args, deliverable=deliverable, name=name,
                            inputs=INPUT)
                    self.assertEqual(r.rc, 1)
                    self.assertEqual(r.err, message + b"\n\n" + expected)
                    self.assertEqual(r.out, b"")
                    self.assertEqual(r.files, {})


def project_version():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                        "CMakeLists.txt")
    with open(path, encoding="utf-8") as f:
        return re.search(r"^project\(quirestitch VERSION (\S+)", f.read(),
                         re.M).group(1)


def help_text(deliverable):
    r = run(["--help"], deliverable=deliverable, stdin=None)
    assert (r.rc, r.err) == (0, b""), r
    return r.out


class HelpAndVersion(unittest.TestCase):
    """--help prints the build's help text on standard output, --version
    one line; both end the run with status 0 before any file is read or
    written, wherever a flag may stand."""
    # (program name, arguments before the flag, arguments after it)
    PLACES = [
        ("quirestitch", [], ["in.ps"]),
        ("quirestitch", ["-B"], []),
        ("quirestitch", ["-C", "-d", "-s2"], ["-q", "missing.ps"]),
        ("book", [], []),
        ("copy", ["-p3", "-ofoo"], ["in.ps"]),
        ("folder", ["-G"], ["-Z"]),
        ("glue", ["-l", "-r", "-w200", "-h-1"], ["in.ps", "in.ps"]),
        ("Book-a4", ["-a0"], ["-"]),
        # The first of the two that stands decides.
        ("book", ["-d"], ["--help", "--version"]),
    ]

    def test_help_and_version_wherever_a_flag_stands(self):
        version = ("quirestitch %s\n" % project_version()).encode()
        for deliverable in DELIVERABLES:
            self.assertNotEqual(help_text(deliverable), usage(deliverable))
            for flag, expected in (("--help", help_text(deliverable)),
                                   ("--version", version)):
                for name, before, after in self.PLACES:
                    args = before + [flag] + after
                    with self.subTest(deliverable=deliverable, name=name,
                                      args=args):
                        r = run(args, deliverable=deliverable, name=name,
                                inputs=INPUT, stdin=None)
                        self.assertEqual((r.rc, r.err), (0, b""))
                        self.assertEqual(r.out, expected)
                        self.assertEqual(r.files, {})

    def test_other_flags_keep_their_meaning(self):
        cases = [
            # -help is the paper height with a faulty value; a flag error
            # before --help ends the run first.
            (["-B", "-help", "in.ps"],
             b"Error in flag `-help': decimal number missing\n"),
            (["-B", "-s", "--help", "in.ps"],
             b"Error in flag `-s': number missing\n"),
            (["-B", "-version", "in.ps"], None),
            (["-B", "--", "--help", "in.ps"], None),
            # Long options that are not these two.
            (["-B", "--Help", "in.ps"],
             b"Error in option `--Help': unknown option; see `--help'\n"),
            (["-B", "--help=x", "in.ps"],
             b"Error in option `--help=x': the option takes no value; "
             b"see `--help'\n"),
            (["-B", "--versions", "in.ps"],
             b"Error in option `--versions': unknown option; see `--help'\n"),
            (["-B", "---help", "in.ps"],
             b"Error in option `---help': unknown option; see `--help'\n"),
            # The value of an option, whatever it looks like.
            (["-B", "--output", "--help"],
             b"There are no files to process\n\n" + usage(A4_DUO)),
            # An action flag that is not one, before it.
            (["-Q", "--help"],
             b"Action indicator is not B, C, G or F\n\n" + usage(A4_DUO)),
        ]
        for args, err in cases:
            with self.subTest(args=args):
                r = run(args, deliverable=A4_DUO, inputs=INPUT)
                self.assertEqual(r.rc, 1)
                self.assertEqual(r.out, b"")
                self.assertEqual(
                    r.err, err or b"Unknown flag\n\n" + usage(A4_DUO))
                self.assertEqual(r.files, {})
        # After the flags, an argument is an input name.
        r = run(["-B", "in.ps", "--help"], deliverable=A4_DUO, inputs=INPUT)
        self.assertEqual(r.rc, 1)
        self.assertEqual(r.err, b"Error: cannot open input file `--help': "
                                b"No such file or directory\n")

    def test_help_from_an_argument_file(self):
        r = run(["@args"], deliverable=LETTER_SOLO, name="book",
                inputs={"args": b"-d --version in.ps\n", **INPUT})
        self.assertEqual((r.rc, r.err), (0, b""))
        self.assertEqual(r.out, ("quirestitch %s\n" % project_version())
                         .encode())

    def test_unwritable_standard_output(self):
        with open("/dev/full", "wb") as full:
            for flag in ("--help", "--version"):
                proc = subprocess.run([executable(A4_DUO), flag], stdout=full,
                                      stderr=subprocess.PIPE)
                self.assertEqual(
                    (proc.returncode, proc.stderr),
                    (1, b"Error: write error on standard output\n"
                        b"No space left on device\n"), flag)


class FlagErrors(unittest.TestCase):
    # (arguments after -B, the whole of standard error)
    CASES = [
        (["-a"], b"Error in flag `-a': number missing\n"),
        (["-a", "-5"], b"Error in flag `-a': number missing\n"),
        (["-b-1"], b"Error in flag `-b-1': number missing\n"),
        (["-sx"], b"Error in flag `-sx': number missing\n"),
        (["-wx"], b"Error in flag `-wx': decimal number missing\n"),
        (["-h"], b"Error in flag `-h': decimal number missing\n"),
        (["-mnan"], b"Error in flag `-mnan': decimal number missing\n"),
        (["-ginf"], b"Error in flag `-ginf': decimal number missing\n"),
        (["-x", "5"], b"Error in flag `-x': decimal number missing\n"),
        (["-y1e999"], b"Error in flag `-y1e999': decimal number out of range\n"),
        (["-w-1e400mm"],
         b"Error in flag `-w-1e400mm': decimal number out of range\n"),
        (["-o"], b"Error in flag `-o': missing file name\n"),
        (["-p"], b"Error in flag `-p': number missing\n"),
        (["-p1,,2"], b"Error in flag `-p1,,2': number missing\n"),
        (["-p5x"], b"Error in flag `-p5x': missing hyphen after first number\n"),
        (["-p10-5"], b"Error in flag `-p10-5': numbers in the range are reversed\n"),
        (["-p7", "-p-5"],
         b"Error in flag `-p-5': numbers in the range are reversed\n"),
        (["-p5-7x"], b"Error in flag `-p5-7x': the part `x' cannot be recognized\n"),
        (["-p1-2,3"],
         b"Error in flag `-p1-2,3': the part `,3' cannot be recognized\n"),
        (["-p1,2-3"], b"Error in flag `-p1,2-3': page range in page list\n"),
        (["-p" + ",".join(str(i) for i in range(1, 33)), "-p40"],
         b"Error in flag `-p40': too many page numbers\n"),
        # The first faulty flag ends the run.
        (["-d", "-a", "-q"], b"Error in flag `-a': number missing\n"),
        (["-wx", "-hx"], b"Error in flag `-wx': decimal number missing\n"),
    ]

    def test_messages(self):
        for deliverable in (A4_DUO, LETTER_SOLO):
            for args, err in self.CASES:
                with self.subTest(deliverable=deliverable, args=args):
                    r = run(["-B"] + args + ["in.ps"], deliverable=deliverable,
                            inputs=INPUT)
                    self.assertEqual(r.err, err)
                    self.assertEqual(r.rc, 1)
                    self.assertEqual(r.out, b"")
                    self.assertEqual(r.files, {})


def outputs(r):
    return {name: data for name, data in r.files.items()}


class FlagEffects(unittest.TestCase):
    """Lengths are millimetres in the A4 builds and inches in the Letter
    builds; the same paper given in both units gives the same PostScript."""

    DOC = {"in.ps": document(6)}

    def same(self, a4_args, letter_args, action="-G"):
        a = run([action] + a4_args + ["in.ps"], deliverable=A4_DUO,
                inputs=self.DOC)
        b = run([action] + letter_args + ["in.ps"], deliverable=LETTER_DUO,
                inputs=self.DOC)
        self.assertEqual((a.rc, b.rc), (0, 0), (a.err, b.err))
        self.assertEqual(sorted(a.files), ["psprint_1.ps", "psprint_2.ps"])
        return a.files, b.files

    def test_lengths_converted_by_build(self):
        a, b = self.same(["-w215.9", "-h279.4"], [])
        self.assertEqual(a, b)
        a, b = self.same(["-w215.9mm", "-h279.4", "-g25.4", "-x-50.8", "-y12.7"],
                         ["-g1", "-x-2", "-y.5"])
        self.assertEqual(a, b)
        a, b = self.same(["-w101.6", "-h152.4", "-l"], ["-w4", "-h6in", "-l"])
        self.assertEqual(a, b)

    def test_magnification_never_converted(self):
        a, b = self.same(["-w215.9", "-h279.4", "-m25.4"], ["-m25.4"])
        self.assertEqual(a, b)
        a, b = self.same(["-w215.9", "-h279.4", "-m25.4"], ["-m1"])
        self.assertNotEqual(a, b)

    def test_default_paper_differs_by_build(self):
        a, b = self.same([], [])
        self.assertNotEqual(a, b)

    def test_flags_change_the_output(self):
        def files(args):
            r = run(["-G"] + args + ["in.ps"], inputs=self.DOC)
            self.assertEqual(r.rc, 0, r.err)
            return sorted(r.files.items())

        seen = [files([])]
        for args in (["-l"], ["-r"], ["-w200"], ["-h200"], ["-m5"], ["-g3"],
                     ["-x3"], ["-y3"], ["-a4"]):
            with self.subTest(args=args):
                out = files(args)
                self.assertFalse(any(out == s for s in seen))
                seen.append(out)
        # Blank pages before only add sheets at the end of a stacked book.
        self.assertEqual(files(["-b4"]), files(["-a4"]))
        # Flags with an ignored value act on their letter alone.
        self.assertEqual(files(["-left"]), files(["-l"]))
        self.assertEqual(files(["-rx"]), files(["-r"]))

    def test_later_flag_overwrites(self):
        self.assertEqual(
            run(["-G", "-w100", "-m7", "-w200", "-m2", "in.ps"],
                inputs=self.DOC).files,
            run(["-G", "-w200", "-m2", "in.ps"], inputs=self.DOC).files)

    def test_counts_and_signatures(self):
        doc = {"in.ps": document(41)}
        # (arguments, last line of the report)
        cases = [
            (["-B", "-s2"], b"These files print 7 signatures, requiring 13 sheets of paper.\n"),
            (["-B"], b"These files print 3 signatures, requiring 13 sheets of paper.\n"),
            (["-B", "-s0"], b"These files print 1 signature, requiring 13 sheets of paper.\n"),
            # Signatures of blank pages only are not written.
            (["-B", "-s1x"], b"These files print 11 signatures, requiring 11 sheets of paper.\n"),
            (["-B", "-s99999999999"],
             b"These files print 1 signature, requiring 13 sheets of paper.\n"),
            (["-B", "-b0", "-a0"], b"These files print 3 signatures, requiring 11 sheets of paper.\n"),
            (["-B", "-b0", "-a3x"], b"These files print 3 signatures, requiring 11 sheets of paper.\n"),
            (["-B", "-b4", "-a8"], b"These files print 3 signatures, requiring 14 sheets of paper.\n"),
            (["-F"], b"These files print 11 sheets of paper.\n"),
            (["-F", "-b7"], b"These files print 11 sheets of paper.\n"),
            (["-F", "-a12"], b"These files print 11 sheets of paper.\n"),
            (["-C", "-a12", "-b12"], b"These files print 21 sheets of paper.\n"),
            (["-B", "-p15-16"], b"These files print 1 signature, requiring 5 sheets of paper.\n"),
            (["-B", "-p5,30"], b"These files print 2 separate sheets of paper.\n"),
            (["-B", "-p5", "-p30"], b"These files print 2 separate sheets of paper.\n"),
            (["-G", "-p2-4", "-p9"], b"These files print 1 sheet of paper.\n"),
        ]
        for args, last in cases:
            with self.subTest(args=args):
                r = run(args + ["in.ps"], inputs=doc)
                self.assertEqual(r.rc, 0, r.err)
                self.assertEqual(r.out.split(b"\n", 1)[1].split(b"\n", 1)[1], last)


if __name__ == "__main__":
    unittest.main()
