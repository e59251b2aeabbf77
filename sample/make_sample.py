#!/usr/bin/env python3
"""Writes sample.ps, the sample document: 14 A4 pages of a small handbook.

The output is plain DSC PostScript with a title page and numbered pages of
text. Every page ends with a bare `showpage', outside any procedure, as most
producers do. Run it again after editing the text below:

    python3 sample/make_sample.py > sample/sample.ps
"""
import sys
import textwrap

TITLE = "Paper, Fold and Thread"

# (heading, paragraphs) for pages 2 to 14; page 1 is the title page.
PAGES = [
    ("About this booklet", [
        "This little handbook is the sample document that comes with the "
        "program. It has fourteen A4 pages: this one, a title page before "
        "it, and twelve short chapters on making a booklet by hand.",
        "Each page carries its number at its foot, so that you can see at "
        "a glance where every page has gone after the pages have been "
        "placed two to a side and put into the order of a bound book.",
        "Print the imposed result on both sides of six sheets of A4, fold "
        "them, and you hold a small book of signatures in your hand.",
    ]),
    ("The sheet", [
        "A sheet of paper has two sides, and each side holds two pages, "
        "one left and one right of the fold. One sheet therefore carries "
        "four pages of the book.",
        "The pages are reduced so that two of them fit on one side of the "
        "sheet: a page of A4 becomes a page of A5, and two A5 pages side by "
        "side fill a landscape A4 side exactly.",
        "Which four pages share a sheet depends on how the sheets are to "
        "be folded and bound. Working it out by hand is error-prone; "
        "working it out by program is not.",
    ]),
    ("Folding", [
        "Fold along the grain of the paper whenever you can. The fold is "
        "cleaner, the sheet lies flat, and the spine does not crack.",
        "Line up the corners, hold them with one hand, and run a bone "
        "folder or the back of a spoon from the middle of the fold out "
        "towards each edge.",
        "Fold several sheets together only when they are thin. Thick paper "
        "wants each sheet folded on its own and then nested.",
    ]),
    ("Signatures", [
        "A signature is a group of sheets laid inside one another and "
        "folded together. A book of many pages is made of several "
        "signatures, stacked in order and bound at their folds.",
        "Five sheets to a signature is a good rule for ordinary paper. "
        "With fewer sheets the book has more signatures to sew; with more "
        "sheets the fold gets stiff and the inner pages stick out.",
        "When the sheets do not divide evenly, share them out so that the "
        "signatures differ by one sheet at most.",
    ]),
    ("Nesting the sheets", [
        "The innermost sheet of a signature carries the two middle pages "
        "of that signature on one side. The outermost sheet carries its "
        "first and its last page.",
        "Keep the sheets in the order in which they come out of the "
        "printer, and nest them without turning any of them round.",
        "A light pencil mark on the fold of each signature, a little lower "
        "each time, shows at once when two signatures have been swapped.",
    ]),
    ("Creep", [
        "Paper has thickness. In a thick signature the inner sheets stand "
        "out beyond the outer ones at the fore-edge once it is folded. "
        "This is called creep.",
        "Creep is why thin signatures look better: a few sheets move a "
        "fraction of a millimetre, many sheets move a visible step.",
        "A clean edge comes from trimming the folded book, or from "
        "keeping the signatures small enough that the step does not show.",
    ]),
    ("Gutter and margins", [
        "The gutter is the margin at the fold, where the two pages of a "
        "spread meet. Sewn books open well and need little extra room "
        "there; glued books open less and want more.",
        "Widen the gutter when the text runs too close to the spine. "
        "Shift the whole sheet side when your printer does not centre "
        "its image on the paper.",
        "Test with one sheet before you print a hundred.",
    ]),
    ("Sewing a signature", [
        "Open the signature at its middle and pierce the fold at three or "
        "five points with an awl, spaced evenly, none too close to the "
        "head or the foot.",
        "Sew from the middle hole outwards and back with linen thread, "
        "and tie the two ends across the long stitch in the middle.",
        "A single signature sewn this way is a pamphlet. Several of them, "
        "sewn to one another at their folds, are a book.",
    ]),
    ("Gluing a block", [
        "For a glued book every sheet is cut at its fold. The left halves "
        "lie on the right halves, and the stack is clamped with the spine "
        "edge standing out a little.",
        "Rough up the spine with a saw or coarse paper, brush in a thin "
        "layer of flexible glue, let it dry, and give it a second layer.",
        "A strip of mull or thin cloth over the spine makes the block "
        "hold together for years.",
    ]),
    ("Covers", [
        "A cover of heavier paper, folded around the book block, protects "
        "it and gives it a spine to write on.",
        "Score the cover where it is to fold, and make the spine as wide "
        "as the block is thick, measured under light pressure.",
        "Glue the cover at the spine only, or at the spine and a narrow "
        "strip of the first and last pages.",
    ]),
    ("Trimming", [
        "A sharp knife, a steel rule and a firm hand trim a small book. "
        "Cut the fore-edge first, then the head and the foot.",
        "Make several light strokes rather than one heavy one, and hold "
        "the rule so that the blade runs away from your fingers.",
        "Trim a little more than you think you need: a ragged edge of half "
        "a millimetre shows more than a page that is a millimetre smaller.",
    ]),
    ("Paper grain", [
        "Paper made on a machine has a grain, the direction in which its "
        "fibres lie. It bends easily along the grain and stiffly across.",
        "Bend a sheet gently both ways to feel it, or tear a strip: a tear "
        "along the grain runs straight, a tear across it wanders.",
        "For a booklet the grain should run parallel to the fold, so that "
        "the pages turn easily and lie flat when the book is open.",
    ]),
    ("The end", [
        "That is all there is to it: pages in the right order, a clean "
        "fold, some thread or glue, and a little patience.",
        "If the page numbers at the feet of these pages follow one "
        "another from one to fourteen in your folded booklet, the "
        "imposition has done its work.",
        "The four blank pages before the text and the blank pages after "
        "it are the endpapers of your book.",
    ]),
]

PROLOG = r"""%%BeginProlog
/SF { exch findfont exch scalefont setfont } bind def
/CS { dup stringwidth pop 2 div neg 0 rmoveto show } bind def
/RS { dup stringwidth pop neg 0 rmoveto show } bind def
/Rule { newpath moveto 0 rlineto 0.5 setlinewidth stroke } bind def
/Line { 72 Y moveto show /Y Y 21 sub def } bind def
/Gap { /Y Y 14 sub def } bind def
%%EndProlog
"""


def ps_string(s):
    return "(" + s.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def title_page():
    return [
        "/Times-Bold 40 SF 297.5 560 moveto " + ps_string(TITLE) + " CS",
        "/Times-Italic 20 SF 297.5 520 moveto "
        + ps_string("A small handbook of booklet making") + " CS",
        "451 72 480 Rule",
        "/Helvetica 12 SF 297.5 440 moveto "
        + ps_string("The sample document of quirestitch") + " CS",
        "297.5 422 moveto " + ps_string("14 pages, A4, DSC PostScript") + " CS",
    ] + page_number(1)


def page_number(number):
    return [
        "0.85 setgray 262 52 moveto 71 0 rlineto 0 40 rlineto -71 0 rlineto"
        " closepath fill 0 setgray",
        "/Helvetica-Bold 24 SF 297.5 63 moveto " + ps_string(str(number)) + " CS",
    ]


def text_page(number, heading, paragraphs):
    body = [
        "/Helvetica 9 SF 72 790 moveto " + ps_string(TITLE) + " show",
        "523 790 moveto " + ps_string(heading) + " RS",
        "451 72 782 Rule",
        "/Times-Bold 30 SF 72 715 moveto " + ps_string(heading) + " show",
        "/Y 670 def /Times-Roman 16 SF",
    ]
    for i, para in enumerate(paragraphs):
        if i:
            body.append("Gap")
        for line in textwrap.wrap(para, 56):
            body.append(ps_string(line) + " Line")
    return body + page_number(number)


def main():
    pages = [title_page()] + [
        text_page(n, h, p) for n, (h, p) in enumerate(PAGES, start=2)]
    out = [
        "%!PS-Adobe-3.0\n",
        "%%Title: " + TITLE + "\n",
        "%%Creator: make_sample.py, the quirestitch sample\n",
        "%%BoundingBox: 0 0 595 842\n",
        "%%DocumentMedia: A4 595 842 80 white ()\n",
        "%%DocumentNeededResources: font Times-Roman Times-Bold Times-Italic\n",
        "%%+ font Helvetica Helvetica-Bold\n",
        "%%Orientation: Portrait\n",
        "%%Pages: %d\n" % len(pages),
        "%%PageOrder: Ascend\n",
        "%%EndComments\n",
        PROLOG,
        "%%BeginSetup\n/Y 0 def\n%%EndSetup\n",
    ]
    for n, lines in enumerate(pages, start=1):
        out.append("%%%%Page: %d %d\n" % (n, n))
        out.append("save\n")
        out.extend(line + "\n" for line in lines)
        out.append("restore\nshowpage\n")
    out.append("%%Trailer\n%%EOF\n")
    sys.stdout.write("".join(out))


if __name__ == "__main__":
    main()
