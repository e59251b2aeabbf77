#!/usr/bin/env python3
"""Writes the hostile PDF shapes of the end-to-end table into a folder, one
file each, as seeds of the PDF reader's fuzz target:

    tests/fuzz/pdf_seeds.py FOLDER

Most are too long for the fuzzer's inputs: tests/fuzz/run takes each once
at its full length, then lets the fuzzer start from their heads.
"""
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import test_pdf_hostile  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pdf_seeds.py FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for i, (name, data, _) in enumerate(test_pdf_hostile.cases()):
        slug = re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")
        with open(os.path.join(folder, "%03d-%s.pdf" % (i, slug)), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
