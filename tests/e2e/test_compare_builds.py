"""The comparison of two builds (tests/tools/compare_builds.py): a build
against itself shows no difference; a build with one deliverable swapped for
another shows the cases of that deliverable, and only those; cases are fixed
by their seed and cover what the tool promises; the allowance of a known
change takes that change and nothing more."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

import qstest

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                     "tools")
sys.path.insert(0, TOOLS)
import compare_builds  # noqa: E402

TOOL = os.path.join(TOOLS, "compare_builds.py")
BUILD = os.path.abspath(qstest.BUILD_DIR)


def compare(old, new, *flags):
    proc = subprocess.run([sys.executable, TOOL, old, new, "--jobs", "4"]
                          + list(flags), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=600)
    return proc.returncode, proc.stdout.decode("latin-1"), proc.stderr


class CompareTest(unittest.TestCase):
    def test_a_build_against_itself(self):
        rc, out, err = compare(BUILD, BUILD, "--cases", "300", "--seed", "e2e")
        self.assertEqual(err, b"")
        self.assertEqual(out.splitlines()[-1], "300 cases, 0 differences")
        self.assertEqual(rc, 0)

    def test_a_swapped_deliverable_is_found(self):
        with tempfile.TemporaryDirectory() as changed, \
                tempfile.TemporaryDirectory() as keep:
            for d in qstest.DELIVERABLES:
                real = qstest.LETTER_DUO if d == qstest.A4_DUO else d
                os.symlink(os.path.join(BUILD, real), os.path.join(changed, d))
            rc, out, _ = compare(BUILD, changed, "--cases", "120", "--seed",
                                 "swap", "--keep-dir", keep)
            self.assertEqual(rc, 1)
            listed = re.findall(r"^case (\d+): (\S+) as", out, re.M)
            self.assertTrue(listed)
            self.assertEqual({d for _, d in listed}, {qstest.A4_DUO})
            expected = [i for i in range(120)
                        if compare_builds.Case(i, "swap").deliverable
                        == qstest.A4_DUO]
            # A run that stops at a faulty flag or input says the same in
            # both; one that prints the usage text or a side does not.
            found = sorted(int(i) for i, _ in listed)
            self.assertLessEqual(set(found), set(expected))
            self.assertGreater(len(found), len(expected) // 4)
            m = re.search(r"^120 cases, (\d+) differences$", out, re.M)
            self.assertEqual(int(m.group(1)), len(found))
            kept = os.path.join(keep, "case-%s" % listed[0][0])
            for name in ("old", "new", "command.txt", "old.status",
                         "new.stdout", "new.stderr"):
                self.assertTrue(os.path.exists(os.path.join(kept, name)),
                                name)

    def test_cases_are_fixed_by_their_seed(self):
        for i in range(40):
            a, b = compare_builds.Case(i, "s"), compare_builds.Case(i, "s")
            self.assertEqual((a.describe(), a.files, a.stdin),
                             (b.describe(), b.files, b.stdin))
        self.assertNotEqual(
            [compare_builds.Case(i, "s").describe() for i in range(40)],
            [compare_builds.Case(i, "t").describe() for i in range(40)])

    def test_cases_cover_the_inputs_and_builds(self):
        cases = [compare_builds.Case(i, "cover") for i in range(400)]
        first_inputs = [c for c in cases if c.files or c.stdin]
        self.assertTrue(any(c.pdf_first for c in first_inputs))
        self.assertTrue(any(not c.pdf_first for c in first_inputs))
        self.assertEqual({c.deliverable for c in cases},
                         set(qstest.DELIVERABLES))
        self.assertTrue(any(c.stdin_kind == "pipe" and c.stdin
                            for c in cases))
        self.assertTrue(any(c.stdin_kind == "file" for c in cases))
        datas = [d for c in cases for d in c.files.values()]
        self.assertTrue(any(len(d) > 64 << 10 for d in datas))
        self.assertTrue(any(len(d) > 1 << 20 for d in datas))
        self.assertTrue(any(b"\r\n" in d for d in datas))
        self.assertTrue(any(b"\0" in d for d in datas))
        self.assertTrue(any(b"%%BeginDocument" in d for d in datas))
        self.assertTrue(any(a.startswith("@") for c in cases for a in c.args))
        self.assertTrue(any(c.alone for c in cases))


def outcome(out, tree, status="exit 0", err=b""):
    return compare_builds.Outcome(status, out, err, tree)


PDF = ("file", 0o644, b"%PDF-1.4 input\n")
OUT = ("file", 0o644, b"%PDF-1.5 empty book\n")
READ = b"Input file `a.pdf' is a PDF document of 3 pages.\n"
OLD_REPORT = (b"`Quirestitch' produced the files `psprint_1.pdf' and "
              b"`psprint_2.pdf'.\nThese files print nothing, since the input"
              b" file did not contain the requested pages.\n")
NEW_REPORT = (b"`Quirestitch' produced no file, since the input file did not"
              b" contain the requested pages.\n")


class AllowanceTest(unittest.TestCase):
    def setUp(self):
        self.case = compare_builds.Case(0, "allow")
        self.case.files, self.case.links = {"a.pdf": PDF[2]}, {}
        self.old = outcome(READ + OLD_REPORT, {"a.pdf": PDF,
                                               "psprint_1.pdf": OUT,
                                               "psprint_2.pdf": OUT})

    def allowed(self, new, old=None):
        return compare_builds.pdf_no_book(self.case, old or self.old, new)

    def test_the_change_itself(self):
        self.assertTrue(self.allowed(outcome(READ + NEW_REPORT,
                                             {"a.pdf": PDF})))

    def test_one_file(self):
        old = outcome(READ + b"`Pagerelay' produced one file, `x.pdf'.\n"
                      b"This file prints nothing, since the input file did"
                      b" not contain the requested pages.\n",
                      {"a.pdf": PDF, "x.pdf": OUT})
        new = outcome(READ + b"`Pagerelay' produced no file, since the input"
                      b" file did not contain the requested pages.\n",
                      {"a.pdf": PDF})
        self.assertTrue(self.allowed(new, old))

    def test_a_file_written_over_stays_as_it_was(self):
        self.case.files["psprint_1.pdf"] = b"before\n"
        before = ("file", 0o644, b"before\n")
        self.assertTrue(self.allowed(outcome(
            READ + NEW_REPORT, {"a.pdf": PDF, "psprint_1.pdf": before})))
        self.assertFalse(self.allowed(outcome(
            READ + NEW_REPORT, {"a.pdf": PDF, "psprint_1.pdf": OUT})))

    def test_anything_more_is_a_difference(self):
        for new in (
                outcome(READ + NEW_REPORT, {"a.pdf": PDF,
                                            "psprint_1.pdf": OUT}),
                outcome(READ + NEW_REPORT, {"a.pdf": PDF}, err=b"Warning\n"),
                outcome(READ + NEW_REPORT, {"a.pdf": PDF}, status="exit 1"),
                outcome(READ + NEW_REPORT.replace(b"Quire", b"Crimp"),
                        {"a.pdf": PDF}),
                outcome(READ.replace(b"3", b"4") + NEW_REPORT,
                        {"a.pdf": PDF}),
                outcome(READ + NEW_REPORT + b"\n", {"a.pdf": PDF}),
                outcome(READ + NEW_REPORT, {})):
            self.assertFalse(self.allowed(new), new.out)

    def test_not_for_PostScript(self):
        read = b"Input file `a.ps' originates from groff.\n"
        old = outcome(read + OLD_REPORT.replace(b".pdf", b".ps"),
                      {"a.ps": PDF, "psprint_1.ps": OUT, "psprint_2.ps": OUT})
        new = outcome(read + NEW_REPORT, {"a.ps": PDF})
        self.assertFalse(self.allowed(new, old))


class ModuleAllowanceTest(unittest.TestCase):
    def setUp(self):
        self.case = compare_builds.Case(0, "module")
        self.case.files, self.case.links = {"a.pdf": PDF[2]}, {}
        self.case.alone = True
        self.old = outcome(READ + OLD_REPORT, {"a.pdf": PDF,
                                               "psprint_1.pdf": OUT,
                                               "psprint_2.pdf": OUT})

    def allowed(self, new):
        return compare_builds.no_embedded_module(self.case, self.old, new)

    def test_the_change_itself(self):
        self.assertTrue(self.allowed(outcome(
            b"", {"a.pdf": PDF}, "exit 1", compare_builds.MODULE_MISSING)))

    def test_anything_more_is_a_difference(self):
        stop = compare_builds.MODULE_MISSING
        for new in (outcome(b"", {"a.pdf": PDF}, "exit 0", stop),
                    outcome(READ, {"a.pdf": PDF}, "exit 1", stop),
                    outcome(b"", {"a.pdf": PDF, "psprint_1.pdf": OUT},
                            "exit 1", stop),
                    outcome(b"", {}, "exit 1", stop),
                    outcome(b"", {"a.pdf": OUT}, "exit 1", stop),
                    outcome(b"", {"a.pdf": PDF}, "exit 1", b"Error\n")):
            self.assertFalse(self.allowed(new), (new.status, new.out))
        self.case.alone = False
        self.assertFalse(self.allowed(outcome(b"", {"a.pdf": PDF}, "exit 1",
                                              stop)))


class HelpAllowanceTest(unittest.TestCase):
    """The help texts of two deliverables differ: a build with one in the
    place of the other has a new help text."""

    def run_case(self, args, files=None):
        case = compare_builds.Case(0, "help")
        case.deliverable, case.argv0, case.args = qstest.A4_DUO, "book", args
        case.files, case.links, case.dirs = files or {}, {}, []
        case.stdin_kind, case.alone = "null", False
        with tempfile.TemporaryDirectory() as changed, \
                tempfile.TemporaryDirectory() as casedir:
            os.symlink(os.path.join(BUILD, qstest.LETTER_DUO),
                       os.path.join(changed, qstest.A4_DUO))
            case.old_build, case.new_build = BUILD, changed
            old, new = compare_builds.run_pair(case, casedir, BUILD, changed,
                                               [])
            self.assertTrue(compare_builds.differences(old, new))
            return compare_builds.new_help(case, old, new)

    def test_help(self):
        self.assertTrue(self.run_case(["--help"]))

    def test_not_the_usage_after_an_error(self):
        self.assertFalse(self.run_case(["-q", "x.ps"]))

    def test_not_a_book(self):
        self.assertFalse(self.run_case(["a.ps"], {"a.ps": qstest.document(3)}))


if __name__ == "__main__":
    unittest.main()
