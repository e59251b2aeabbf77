"""Nothing lost, nothing corrupt: hostile and faulty conditions through the
executables, one table. Each case checks the status (or the signal that
ended the run), standard error byte for byte, that no temporary is left in
any folder, that every file that was there before is unchanged (inputs,
earlier outputs, planted links) unless the case publishes it, and that what
is published is complete and equal to the output of an undisturbed run.

The races are made deterministic:
- an input cut short while the program waits: the case's last input is a
  FIFO; the test's open for writing returns once the program has read
  every earlier input, and the test changes the files before it writes;
- an input cut short while it is parsed: the test watches the program's
  mappings, stops it once the input is mapped, truncates the file and lets
  it go on;
- a signal while writing: the test stops the program as soon as a new name
  appears in the folder (the temporary), sends the signal and lets it go on;
- two runs at once: the test holds the folder's lock, under which every run
  publishes, until both runs wait for it, then lets them race.
"""
import atexit
import fcntl
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from qstest import A4_DUO, A4_SOLO, LETTER_DUO, LETTER_SOLO, document, executable
from pdfutil import pdf_document
from test_faults import complete

IS_ROOT = hasattr(os, "geteuid") and os.geteuid() == 0
NOBODY = 65534
WRITE_ERROR = re.escape(b">>>> write error while writing PostScript <<<<\n")
UNKNOWN = b"unknown source; >>>> THIS MAY NOT WORK <<<<"

DIR = ("dir",)
FIFO = ("fifo",)


def link(target):
    return ("link", target)


def hard_link(target):
    return ("hard", target)


def tmpfs(size):
    return ("tmpfs", size)


def origin(name):
    return b"Input file `" + name.encode() + b"' originates from " + UNKNOWN + b".\n"


def write_error(name):
    return re.compile(b"(" + WRITE_ERROR + b")+" + re.escape(
        b"Error: write error on `" + name.encode() + b"'; file removed\n"))


def cannot_create(name):
    return b"Error: cannot create output file `" + name.encode() + b"'\n"


def also_input(name):
    return b"Error: output file `" + name.encode() + b"' is also an input file\n"


def changed(name):
    return b"Error: input file `" + name.encode() + b"' changed while it was read\n"


def stdout_error(reason):
    return b"Error: write error on standard output\n" + reason + b"\n"


GOOD = document(3)
EARLIER = document(2, creator="an earlier run")  # stands for an earlier output
VICTIM = b"a file of the user's own\n"
# Mapped rather than read (64 KiB and more); pages copied through the
# stream's buffer.
MAPPED = document([b"%" + b"x" * 1000 + b"\nshowpage\n"] * 100)
# Mapped, with page texts long enough to be written from where they stand.
MAPPED_LONG = document([(b"%" + b"y" * 99 + b"\n") * 100 + b"showpage\n"] * 20)
# Long to write: many short pages, each a two-up side of its own.
MANY_PAGES = document([b"p\n"] * 600000)
# The same for the PDF way: many pages, one content stream.
MANY_PDF_PAGES = pdf_document(["/MediaBox [0 0 612 792]"] * 20000, [b"0 0 m\n"] * 20000,
                              compress=False)


def big_document(size):
    body = b"%" + b"z" * 200 + b"\n"
    page = body * 20 + b"showpage\n"
    return document([page] * (size // len(page)))


def labelled(labels, body=b"(page %d) show showpage\n"):
    """A document whose pages carry these labels."""
    out = [b"%!PS-Adobe-3.0\n%%Creator: test\n%%EndComments\n%%EndProlog\n"]
    for i, label in enumerate(labels):
        out.append(b"%%%%Page: %d %d\n" % (label, i + 1))
        out.append(body % (i + 1) if b"%d" in body else body)
    out.append(b"%%Trailer\n%%EOF\n")
    return b"".join(out)


def range_warning(count):
    if count == 1:
        return (b"Warning: 1 page is not printed: its label lies outside\n"
                b"\tthe default page range 0 to 30000; -p selects it.\n")
    return (b"Warning: %d pages are not printed: their labels lie outside\n"
            b"\tthe default page range 0 to 30000; -p selects them.\n" % count)


def many_labelled(count):
    """`count` one-page inputs labelled 1 to `count`, named in "list"."""
    things = {}
    names = []
    for i in range(count):
        name = "in/p%06d.ps" % i
        names.append(name)
        things[name] = labelled([i + 1], b"(page %d) show showpage\n" % (i + 1))
    things["list"] = ("\n".join(names) + "\n").encode()
    return things


def check_many_labelled(test, r, outputs, count):
    placed = set(int(n) for n in re.findall(rb"\(page (\d+)\) show",
                                            outputs["psprint.ps"]))
    # The default range is 0 to 30000: a page beyond it comes out only
    # when it shares a signature with one inside.
    test.assertIn(30000, placed)
    test.assertNotIn(count, placed)
    lines = r.out.split(b"\n")
    test.assertEqual(len(lines), count + 5)
    test.assertEqual(b"\n".join(lines[count:count + 2]) + b"\n",
                     range_warning(count - len(placed)))


try:
    with open("/proc/sys/vm/max_map_count") as f:
        MAPPING_LIMIT = int(f.read())
except (OSError, ValueError):
    MAPPING_LIMIT = 65530


def many_linked(count, size):
    """`count` names of one input of `size` bytes, named in "list"; the
    bulk is in the trailer, which only the first input gives the output."""
    head = labelled([1])
    filler = (b"%" + b"t" * 9999 + b"\n") * ((size - len(head)) // 10001 + 1)
    names = []
    things = {}
    for i in range(count):
        name = "in/p%06d.ps" % i
        names.append(name)
        # A file system allows some tens of thousands of links to a file.
        if i % 30000 == 0:
            first = name
            things[name] = head + filler
        else:
            things[name] = hard_link(first)
    things["list"] = ("\n".join(names) + "\n").encode()
    return things


def check_many_linked(test, r, outputs, count):
    out = outputs["psprint.ps"]
    test.assertEqual(out.count(b"(page 1) show"), count)
    test.assertEqual(r.out.split(b"\n")[-2],
                     b"This file prints %d sheets of paper." % ((count + 1) // 2))


# -- running ---------------------------------------------------------------

class Outcome:
    def __init__(self, rc, out, err):
        self.rc, self.out, self.err = rc, out, err


_reachable = {}


def reachable_executable(deliverable):
    """A copy of the deliverable that another user may run: the build folder
    may lie in a private one (a clone in root's home). A PostScript run
    needs the executable alone."""
    if deliverable not in _reachable:
        folder = tempfile.mkdtemp(prefix="qs-other-user-")
        atexit.register(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        path = os.path.join(folder, deliverable)
        shutil.copy(executable(deliverable), path)
        os.chmod(path, 0o755)
        _reachable[deliverable] = path
    return _reachable[deliverable]


def argv_of(case):
    if case.user is not None:
        return [reachable_executable(case.deliverable)] + case.args
    return [executable(case.deliverable)] + case.args


def preexec_for(case):
    def preexec():
        if case.fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (case.fsize, case.fsize))
        if case.nproc is not None:
            resource.setrlimit(resource.RLIMIT_NPROC, (case.nproc, case.nproc))
        if case.user is not None:
            os.setgroups([])
            os.setgid(case.user)
            os.setuid(case.user)
    return preexec


def env_for(case):
    """The environment: the leak check of a sanitizer build needs a thread
    at the exit, which a limit of processes may not leave it."""
    if case.nproc is None:
        return None
    options = os.environ.get("ASAN_OPTIONS", "")
    return dict(os.environ, ASAN_OPTIONS=options + ":detect_leaks=0")


def start(case, folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
          argv=None):
    return subprocess.Popen(argv or argv_of(case), cwd=folder, stdin=stdin,
                            stdout=stdout, stderr=subprocess.PIPE,
                            preexec_fn=preexec_for(case), env=env_for(case))


def finish(proc, timeout=120):
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        raise AssertionError("the run hangs")
    return Outcome(proc.returncode, out or b"", err)


def plain(case, folder):
    stdin = subprocess.DEVNULL
    if case.stdin is not None:
        stdin = open(os.path.join(folder, case.stdin), "rb")
    try:
        return finish(start(case, folder, stdin=stdin))
    finally:
        if stdin is not subprocess.DEVNULL:
            stdin.close()


def open_fifo_writer(path, proc, timeout=60):
    """Opens the FIFO once the program has opened it for reading."""
    end = time.monotonic() + timeout
    while True:
        try:
            return os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            if proc.poll() is not None or time.monotonic() > end:
                raise AssertionError("the program never opened " + path)
            time.sleep(0.002)


def at_fifo(action, fifo="next.ps", data=GOOD):
    """The program reads every input before the FIFO; while it waits there,
    `action(folder)` changes the files; then the FIFO gets `data`."""
    def driver(case, folder):
        proc = start(case, folder)
        fd = open_fifo_writer(os.path.join(folder, fifo), proc)
        action(folder)
        os.set_blocking(fd, True)
        os.write(fd, data)
        os.close(fd)
        return finish(proc)
    return driver


def truncate(name, size=10):
    return lambda folder: os.truncate(os.path.join(folder, name), size)


def remove(name):
    return lambda folder: os.unlink(os.path.join(folder, name))


def once_mapped(name):
    """Cuts the input short as soon as the program has mapped it."""
    def driver(case, folder):
        path = os.path.realpath(os.path.join(folder, name))
        proc = start(case, folder)
        maps = "/proc/%d/maps" % proc.pid
        while proc.poll() is None:
            try:
                with open(maps) as f:
                    if path in f.read():
                        break
            except OSError:
                pass
        else:
            raise AssertionError("the run ended before %s was mapped" % name)
        os.kill(proc.pid, signal.SIGSTOP)
        os.truncate(path, 10)
        os.kill(proc.pid, signal.SIGCONT)
        return finish(proc)
    return driver


def paused_stdin(data, at, pause=0.5):
    """Standard input is a non-blocking pipe whose writer pauses before the
    byte `at`."""
    def driver(case, folder):
        r, w = os.pipe()
        os.set_blocking(r, False)
        proc = start(case, folder, stdin=r)
        os.close(r)
        try:
            os.write(w, data[:at])
            time.sleep(pause)
            os.write(w, data[at:])
        except BrokenPipeError:
            pass  # the run took the pause for the end
        os.close(w)
        return finish(proc)
    return driver


class RaceLost(Exception):
    """The run was stopped too late: it had already published its files."""


def signal_while_writing(sig):
    def driver(case, folder):
        before = set(os.listdir(folder))
        proc = start(case, folder)
        while proc.poll() is None and set(os.listdir(folder)) <= before:
            pass
        if proc.returncode is None:
            os.kill(proc.pid, signal.SIGSTOP)
        if proc.poll() is not None:
            raise AssertionError("the run ended before it could be signalled")
        if not any(n.startswith(".quirestitch-") for n in os.listdir(folder)):
            # On a busy machine the stop came after the publication.
            os.kill(proc.pid, signal.SIGCONT)
            finish(proc)
            raise RaceLost()
        os.kill(proc.pid, sig)
        os.kill(proc.pid, signal.SIGCONT)
        return finish(proc)
    return driver


def waiting_for_lock(pids):
    with open("/proc/locks") as f:
        waiting = {int(line.split()[5]) for line in f if " -> " in line}
    return set(pids) <= waiting


def two_runs_at_once(other_args):
    """This run and a larger one reach publication together: the test holds
    the folder's lock until both wait for it."""
    def driver(case, folder):
        lock = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            other = start(case, folder, argv=[executable(case.deliverable)] + other_args)
            this = start(case, folder)
            end = time.monotonic() + 120
            while not waiting_for_lock([this.pid, other.pid]):
                if (this.poll() is not None or other.poll() is not None
                        or time.monotonic() > end):
                    raise AssertionError("a run did not wait for the lock")
                time.sleep(0.005)
            for name in case.published:
                with open(os.path.join(folder, name), "rb") as f:
                    assert f.read() == case.earlier[name], name
        finally:
            os.close(lock)
        r = finish(other)
        assert (r.rc, r.err) == (0, b""), (r.rc, r.err)
        return finish(this)
    return driver


def stdout_to(where):
    def driver(case, folder):
        if where == "full":
            with open("/dev/full", "wb") as f:
                return finish(start(case, folder, stdout=f))
        if where == "closed":
            return finish(start(case, folder, stdout=None, argv=[
                "sh", "-c", 'exec "$0" "$@" >&-'] + argv_of(case)))
        r, w = os.pipe()  # a reader that has gone, SIGPIPE ignored
        os.close(r)
        try:
            proc = subprocess.Popen(
                argv_of(case), cwd=folder, stdin=subprocess.DEVNULL, stdout=w,
                stderr=subprocess.PIPE, restore_signals=False,
                preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        finally:
            os.close(w)
        return finish(proc)
    return driver


# -- the table ---------------------------------------------------------------

class Case:
    def __init__(self, name, args, rc=1, err=b"", out=None, deliverable=A4_SOLO,
                 inputs=None, earlier=None, published=(), driver=plain,
                 stdin=None, fsize=None, user=None, sticky=False,
                 references=None, root=None, altered=(), check=None,
                 compare=True, nproc=None):
        self.name = name
        self.args = args
        self.rc = rc  # exit status, or minus the signal that ended the run
        self.err = err  # bytes, or a pattern that must match all of it
        self.out = out  # standard output, when it is checked
        self.deliverable = deliverable
        self.inputs = inputs or {}  # name -> bytes: the inputs of a clean run
        self.earlier = earlier or {}  # everything else there before the run
        self.published = published  # names written by the run, complete
        self.driver = driver
        self.stdin = stdin  # name of a file given as standard input
        self.fsize = fsize  # file-size limit in bytes
        self.nproc = nproc  # limit of the user's processes and threads
        self.user = user  # the run's user id
        self.sticky = sticky  # the folder is world-writable and sticky
        # Other argument lists whose clean outputs may have been published.
        self.references = references or []
        self.root = root  # why the case needs root, if it does
        self.altered = altered  # names the test itself changes during the run
        self.check = check  # check(test, outcome, published name -> bytes)
        self.compare = compare  # published outputs equal an undisturbed run's


CASES = [
    # A mapped input cut short: in the writer, through the stream's buffer
    # or by the kernel (long texts written in place), and in the parser.
    Case("mapped input cut short before writing, one file",
         ["-B", "big.ps", "next.ps"], err=changed("big.ps"),
         out=origin("big.ps") + origin("next.ps"),
         inputs={"big.ps": MAPPED}, earlier={"psprint.ps": EARLIER, "next.ps": FIFO},
         altered=("big.ps",), driver=at_fifo(truncate("big.ps"))),
    Case("mapped input cut short before writing, two files",
         ["-G", "big.ps", "next.ps"], err=changed("big.ps"), deliverable=A4_DUO,
         out=origin("big.ps") + origin("next.ps"),
         inputs={"big.ps": MAPPED},
         earlier={"psprint_1.ps": EARLIER, "psprint_2.ps": EARLIER, "next.ps": FIFO},
         altered=("big.ps",), driver=at_fifo(truncate("big.ps"))),
    Case("mapped input with long pages cut short before writing",
         ["-C", "a.ps", "big.ps", "next.ps"], err=changed("big.ps"),
         deliverable=LETTER_DUO, inputs={"a.ps": GOOD, "big.ps": MAPPED_LONG},
         earlier={"psprint_1.ps": EARLIER, "psprint_2.ps": EARLIER, "next.ps": FIFO},
         altered=("big.ps",), driver=at_fifo(truncate("big.ps"))),
    Case("mapped input cut short while it is parsed", ["-B", "huge.ps"],
         err=changed("huge.ps"), inputs={"huge.ps": big_document(64 << 20)},
         earlier={"psprint.ps": EARLIER}, altered=("huge.ps",),
         driver=once_mapped("huge.ps")),

    # Standard input that pauses: every page arrives.
    Case("paused non-blocking standard input", ["-B", "-"], rc=0,
         inputs={"in.ps": document(12)}, stdin="in.ps", published=("psprint.ps",),
         driver=paused_stdin(document(12), document(12).index(b"%%Page: 7 7"))),

    # An output never replaces an input: below and above the size at which
    # inputs are mapped, by -o, by the default name, through links, ./ forms
    # and standard input, and by the name of an input that is gone.
    Case("-o names the input", ["-B", "-d", "-othesis", "thesis.ps"],
         err=also_input("thesis.ps"), deliverable=A4_DUO,
         inputs={"thesis.ps": GOOD}),
    Case("-o names the mapped input", ["-C", "-d", "-othesis", "thesis.ps"],
         err=also_input("thesis.ps"), deliverable=LETTER_DUO,
         inputs={"thesis.ps": MAPPED}),
    Case("psprint.ps imposed again", ["-B", "-d", "psprint.ps"],
         err=also_input("psprint.ps"), deliverable=A4_DUO,
         inputs={"psprint.ps": GOOD}),
    Case("mapped psprint.ps imposed again", ["-F", "psprint.ps"],
         err=also_input("psprint.ps"), inputs={"psprint.ps": MAPPED}),
    Case("back file names an input", ["-G", "-oa", "a.ps", "a_1.ps"],
         err=also_input("a_1.ps"), deliverable=A4_DUO,
         inputs={"a.ps": GOOD, "a_1.ps": document(2)}, earlier={"a_2.ps": EARLIER}),
    Case("psprint.ps a hard link to the input", ["-B", "x.ps"],
         err=also_input("psprint.ps"), inputs={"x.ps": GOOD},
         earlier={"psprint.ps": hard_link("x.ps")}),
    Case("psprint.ps a hard link to the mapped input", ["-B", "a.ps", "x.ps"],
         err=also_input("psprint.ps"), inputs={"a.ps": GOOD, "x.ps": MAPPED},
         earlier={"psprint.ps": hard_link("x.ps")}),
    Case("psprint.ps a symlink to the input", ["-C", "x.ps"],
         err=also_input("psprint.ps"), inputs={"x.ps": GOOD},
         earlier={"psprint.ps": link("x.ps")}),
    Case("psprint_2.ps a symlink to the mapped input", ["-C", "sub/x.ps"],
         err=also_input("psprint_2.ps"), deliverable=LETTER_DUO,
         inputs={"sub/x.ps": MAPPED}, earlier={"psprint_2.ps": link("sub/x.ps")}),
    Case("./ before the output name", ["-B", "-o./thesis", "thesis.ps"],
         err=also_input("./thesis.ps"), inputs={"thesis.ps": GOOD}),
    Case("./ before the input name", ["-F", "-othesis", ".//thesis.ps"],
         err=also_input("thesis.ps"), inputs={"thesis.ps": MAPPED}),
    Case("output names standard input", ["-F", "-oa", "-"],
         err=also_input("a_2.ps"), deliverable=A4_DUO, stdin="a_2.ps",
         inputs={"a_2.ps": MAPPED}, out=origin("-")),
    Case("output names an input that is gone", ["-B", "-ogone", "gone.ps", "next.ps"],
         err=also_input("gone.ps"), inputs={"gone.ps": GOOD},
         earlier={"next.ps": FIFO}, out=origin("gone.ps") + origin("next.ps"),
         altered=("gone.ps",), driver=at_fifo(remove("gone.ps"))),

    # A full disk: the failed file is named, nothing is published, the
    # earlier files stay.
    Case("full disk, one file", ["-B", "-odisk/psprint", "big.ps"],
         err=write_error("disk/psprint.ps"), inputs={"big.ps": big_document(4 << 20)},
         earlier={"disk": tmpfs("512k"), "disk/psprint.ps": EARLIER},
         root="mounts a small tmpfs"),
    Case("full disk, two files", ["-F", "-odisk/psprint", "big.ps"],
         err=write_error("disk/psprint_2.ps"), deliverable=LETTER_DUO,
         inputs={"big.ps": big_document(4 << 20)},
         earlier={"disk": tmpfs("512k"), "disk/psprint_1.ps": EARLIER,
                  "disk/psprint_2.ps": EARLIER},
         root="mounts a small tmpfs"),
    Case("file-size limit, one file", ["-G", "big.ps"],
         err=write_error("psprint.ps"), inputs={"big.ps": big_document(1 << 20)},
         earlier={"psprint.ps": EARLIER}, fsize=100 * 1024),
    Case("file-size limit, two files", ["-B", "big.ps"],
         err=write_error("psprint_2.ps"), deliverable=A4_DUO,
         inputs={"big.ps": big_document(1 << 20)},
         earlier={"psprint_1.ps": EARLIER, "psprint_2.ps": EARLIER},
         fsize=100 * 1024),

    # A name that cannot be taken, found before anything is written.
    Case("psprint_1.ps is a folder, psprint_2.ps from an earlier run",
         ["-B", "a.ps"], err=cannot_create("psprint_1.ps"), deliverable=A4_DUO,
         inputs={"a.ps": GOOD},
         earlier={"psprint_1.ps": DIR, "psprint_2.ps": EARLIER}),

    # Interrupted while writing: the run ends by the signal, nothing changed.
    Case("SIGINT while writing", ["-B", "many.ps"], rc=-signal.SIGINT,
         inputs={"many.ps": MANY_PAGES}, earlier={"psprint.ps": EARLIER},
         driver=signal_while_writing(signal.SIGINT)),
    Case("SIGTERM while writing two files", ["-F", "many.ps"], rc=-signal.SIGTERM,
         deliverable=A4_DUO, inputs={"many.ps": MANY_PAGES},
         earlier={"psprint_1.ps": EARLIER, "psprint_2.ps": EARLIER},
         driver=signal_while_writing(signal.SIGTERM)),
    Case("SIGHUP while writing two files", ["-C", "many.ps"], rc=-signal.SIGHUP,
         deliverable=LETTER_DUO, inputs={"many.ps": MANY_PAGES},
         earlier={"psprint_2.ps": EARLIER},
         driver=signal_while_writing(signal.SIGHUP)),
    # A crash: the temporaries go, and the run ends by the same signal.
    Case("SIGSEGV while writing two files", ["-B", "many.ps"], rc=-signal.SIGSEGV,
         deliverable=A4_DUO, inputs={"many.ps": MANY_PAGES},
         earlier={"psprint_1.ps": EARLIER, "psprint_2.ps": EARLIER},
         driver=signal_while_writing(signal.SIGSEGV)),
    Case("SIGABRT while writing", ["-G", "many.ps"], rc=-signal.SIGABRT,
         inputs={"many.ps": MANY_PAGES}, earlier={"psprint.ps": EARLIER},
         driver=signal_while_writing(signal.SIGABRT)),
    Case("SIGFPE while writing two files", ["-F", "many.ps"], rc=-signal.SIGFPE,
         deliverable=LETTER_DUO, inputs={"many.ps": MANY_PAGES},
         earlier={"psprint_2.ps": EARLIER},
         driver=signal_while_writing(signal.SIGFPE)),
    Case("SIGILL while writing", ["-C", "many.ps"], rc=-signal.SIGILL,
         inputs={"many.ps": MANY_PAGES}, driver=signal_while_writing(signal.SIGILL)),
    Case("SIGBUS while writing", ["-B", "many.ps"], rc=-signal.SIGBUS,
         inputs={"many.ps": MANY_PAGES}, earlier={"psprint.ps": EARLIER},
         driver=signal_while_writing(signal.SIGBUS)),
    Case("SIGSEGV while writing a PDF book", ["-B", "many.pdf"], rc=-signal.SIGSEGV,
         deliverable=A4_DUO, inputs={"many.pdf": MANY_PDF_PAGES},
         earlier={"psprint_1.pdf": EARLIER, "psprint_2.pdf": EARLIER},
         driver=signal_while_writing(signal.SIGSEGV)),

    # Two runs in one folder publish whole pairs.
    Case("two runs at once in one folder", ["-B", "small.ps"], rc=0,
         deliverable=A4_DUO, inputs={"small.ps": document(8), "big.ps": MANY_PAGES},
         earlier={"psprint_1.ps": EARLIER, "psprint_2.ps": EARLIER},
         published=("psprint_1.ps", "psprint_2.ps"),
         references=[["-B", "big.ps"]],
         driver=two_runs_at_once(["-B", "big.ps"])),

    # Planted at the final name: replaced, never followed or opened.
    Case("symlink at the final name", ["-B", "a.ps"], rc=0,
         inputs={"a.ps": GOOD}, earlier={"victim.txt": VICTIM,
                                         "psprint.ps": link("victim.txt")},
         published=("psprint.ps",)),
    Case("FIFO at the final name", ["-G", "a.ps"], rc=0, deliverable=A4_DUO,
         inputs={"a.ps": GOOD}, earlier={"psprint_1.ps": FIFO},
         published=("psprint_1.ps", "psprint_2.ps")),
    Case("another user's symlink in a sticky folder", ["-B", "a.ps"],
         err=cannot_create("psprint.ps"), inputs={"a.ps": GOOD},
         earlier={"victim.txt": VICTIM, "psprint.ps": link("victim.txt")},
         user=NOBODY, sticky=True, root="runs as another user"),
    Case("another user's FIFO in a sticky folder", ["-B", "a.ps"],
         err=cannot_create("psprint_1.ps"), deliverable=A4_DUO,
         inputs={"a.ps": GOOD}, earlier={"psprint_1.ps": FIFO},
         user=NOBODY, sticky=True, root="runs as another user"),
    # Another user's run that may not start a thread (the user's limit of
    # processes): each file is written by the main thread, the same bytes.
    Case("no writer thread to be had", ["-B", "a.ps"], rc=0,
         deliverable=A4_DUO, inputs={"a.ps": GOOD},
         published=("psprint_1.ps", "psprint_2.ps"), user=NOBODY, sticky=True,
         nproc=1, root="runs as another user"),
    Case("no writer thread to be had, many batches", ["-G", "a.ps"], rc=0,
         deliverable=LETTER_DUO, inputs={"a.ps": big_document(6 << 20)},
         published=("psprint_1.ps", "psprint_2.ps"), user=NOBODY, sticky=True,
         nproc=1, root="runs as another user"),

    # Standard output that fails: an error, and the outputs stay.
    Case("standard output /dev/full", ["-B", "a.ps"],
         err=stdout_error(b"No space left on device"), inputs={"a.ps": GOOD},
         earlier={"psprint.ps": EARLIER}, published=("psprint.ps",),
         driver=stdout_to("full")),
    Case("standard output closed", ["-G", "a.ps"],
         err=stdout_error(b"Bad file descriptor"), deliverable=A4_DUO,
         inputs={"a.ps": GOOD}, published=("psprint_1.ps", "psprint_2.ps"),
         driver=stdout_to("closed")),
    Case("standard output a pipe without reader", ["-C", "a.ps"],
         err=stdout_error(b"Broken pipe"), inputs={"a.ps": GOOD},
         published=("psprint.ps",), driver=stdout_to("gone")),
    Case("version on a pipe without reader", ["--version"],
         err=stdout_error(b"Broken pipe"), deliverable=LETTER_DUO,
         driver=stdout_to("gone")),

    # Pages outside the default range are dropped with a warning; with -p
    # the user chose.
    Case("pages outside the default range", ["-C", "a.ps"], rc=0,
         inputs={"a.ps": labelled([1, 2, 30000, 30001, 30002, 40000])},
         published=("psprint.ps",),
         out=origin("a.ps") + range_warning(2) +
         b"`Pagerelay' produced one file, `psprint.ps'.\n"
         b"This file prints 2 sheets of paper.\n"),
    Case("one page outside the default range", ["-F", "a.ps"], rc=0,
         deliverable=A4_DUO, inputs={"a.ps": labelled([1, 2, 3, 4, -1])},
         published=("psprint_1.ps", "psprint_2.ps"),
         out=origin("a.ps") + range_warning(1) +
         b"`Crimpleaf' produced the files `psprint_1.ps' and `psprint_2.ps'.\n"
         b"These files print 1 sheet of paper.\n"),
    Case("pages outside a range given by -p", ["-C", "-p1-2", "a.ps"], rc=0,
         inputs={"a.ps": labelled([1, 2, 30000, 30001, 30002, 40000])},
         published=("psprint.ps",),
         out=origin("a.ps") + b"`Pagerelay' produced one file, `psprint.ps'.\n"
         b"This file prints 1 sheet of paper.\n"),
    Case("100000 inputs labelled beyond the default range", ["-B", "@list"],
         rc=0, inputs=lambda: many_labelled(100000), published=("psprint.ps",),
         check=lambda t, r, outputs: check_many_labelled(t, r, outputs, 100000)),
    # More mapped-size inputs than the system allows mappings; hard links
    # to one file keep the test small.
    Case("more inputs of 70 KB than the system allows mappings", ["-C", "@list"],
         rc=0, inputs=lambda: many_linked(MAPPING_LIMIT + 500, 70000),
         published=("psprint.ps",), compare=False,
         check=lambda t, r, outputs: check_many_linked(t, r, outputs,
                                                       MAPPING_LIMIT + 500)),
]


# -- the checks ---------------------------------------------------------------

def lay_out(folder, things):
    mounts = []
    for rel, what in sorted(things.items()):
        path = os.path.join(folder, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if isinstance(what, bytes):
            with open(path, "wb") as f:
                f.write(what)
        elif what == DIR:
            os.makedirs(path)
        elif what == FIFO:
            os.mkfifo(path)
        elif what[0] == "link":
            os.symlink(what[1], path)
        elif what[0] == "hard":
            os.link(os.path.join(folder, what[1]), path)
        elif what[0] == "tmpfs":
            os.makedirs(path)
            subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + what[1],
                            "tmpfs", path], check=True)
            mounts.append(path)
    return mounts


def snapshot(folder):
    """Every name under the folder: its kind, inode and content (read once
    for names of one inode)."""
    seen = {}
    contents = {}
    for root, dirs, files in os.walk(folder):
        for n in dirs + files:
            path = os.path.join(root, n)
            st = os.lstat(path)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                seen[rel] = ("link", st.st_ino, os.readlink(path))
            elif os.path.isdir(path):
                seen[rel] = ("dir", st.st_ino, None)
            elif os.path.isfile(path):
                if st.st_ino not in contents:
                    with open(path, "rb") as f:
                        contents[st.st_ino] = f.read()
                seen[rel] = ("file", st.st_ino, contents[st.st_ino])
            else:
                seen[rel] = ("other", st.st_ino, st.st_mode)
    return seen


def inputs_of(case):
    return case.inputs() if callable(case.inputs) else case.inputs


def clean_outputs(case, inputs, args):
    """What an undisturbed run writes: name -> bytes."""
    folder = tempfile.mkdtemp(prefix="qs-clean-")
    try:
        lay_out(folder, inputs)
        stdin = subprocess.DEVNULL
        if case.stdin is not None:
            stdin = open(os.path.join(folder, case.stdin), "rb")
        before = set(os.listdir(folder))
        r = subprocess.run([executable(case.deliverable)] + args, cwd=folder,
                           stdin=stdin, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=300)
        if stdin is not subprocess.DEVNULL:
            stdin.close()
        assert r.returncode == 0, r.stderr
        outputs = {}
        for n in set(os.listdir(folder)) - before:
            with open(os.path.join(folder, n), "rb") as f:
                outputs[n] = f.read()
        return outputs
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class SafetyTable(unittest.TestCase):
    def check_case(self, case):
        folder = tempfile.mkdtemp(prefix="qs-safety-")
        mounts = []
        inputs = inputs_of(case)
        try:
            mounts = lay_out(folder, inputs)
            mounts += lay_out(folder, case.earlier)
            if case.sticky:
                os.chmod(folder, 0o1777)
            before = snapshot(folder)
            r = case.driver(case, folder)
            self.assertEqual(r.rc, case.rc, r.err[-400:])
            if isinstance(case.err, bytes):
                self.assertEqual(r.err, case.err)
            else:
                self.assertRegex(r.err, b"\\A" + case.err.pattern + b"\\Z")
            if case.out is not None:
                self.assertEqual(r.out, case.out)
            after = snapshot(folder)
            # No temporary anywhere, nothing else new.
            self.assertEqual(set(after) - set(before),
                             set(case.published) - set(before))
            for name, seen in before.items():
                if name not in case.published and name not in case.altered:
                    self.assertEqual(after.get(name), seen, name)
            outputs = {n: after[n][2] for n in case.published}
            for n, data in outputs.items():
                self.assertEqual(after[n][0], "file", n)
                self.assertIsNone(complete(data), n)
            if case.published and case.compare:
                choices = [clean_outputs(case, inputs, args)
                           for args in [case.args] + case.references]
                self.assertIn(outputs, choices, "published outputs of no one run")
            if case.check is not None:
                case.check(self, r, outputs)
        finally:
            for m in mounts:
                subprocess.run(["umount", m], check=False)
            shutil.rmtree(folder, ignore_errors=True)

    def test_table(self):
        for case in CASES:
            with self.subTest(case.name):
                if case.root and not IS_ROOT:
                    self.skipTest("needs root: " + case.root)
                self.check_case_until_signalled(case)

    def check_case_until_signalled(self, case):
        for _ in range(5):
            try:
                return self.check_case(case)
            except RaceLost:
                continue
        self.fail("the run could not be stopped while it wrote its files")


if __name__ == "__main__":
    unittest.main()
