#!/bin/sh
# Renders one sheet side of an imposed file as a PNG picture, turned to
# landscape so that its two pages read upright, as the sheet is held when it
# is folded.
#
#   sample/picture.sh FILE SIDE PICTURE [a4|letter]
#
# FILE is an output of the program (psprint_1.ps, psprint_2.ps or
# psprint.ps), SIDE the number of the sheet side in it (1 for its first
# page), PICTURE the PNG to write. The paper is A4 unless letter is given.
set -eu
if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 FILE SIDE PICTURE [a4|letter]" >&2
  exit 2
fi
file=$1 side=$2 picture=$3 paper=${4:-a4}
case $paper in
  a4) width=595 height=842 ;;
  letter) width=612 height=792 ;;
  *) echo "$0: paper must be a4 or letter" >&2; exit 2 ;;
esac
# The portrait sheet side is drawn on a landscape page: up on the sheet
# becomes right in the picture. A grey frame marks the edge of the paper and
# a dashed grey line the fold; everything else is the file's own drawing.
fold=$((height / 2))
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 \
   -dTextAlphaBits=4 -dGraphicsAlphaBits=4 \
   -dFirstPage="$side" -dLastPage="$side" -sOutputFile="$picture" \
   -c "<< /PageSize [$height $width] /BeginPage { pop gsave 0.6 setgray 1 setlinewidth 0.5 0.5 $height 1 sub $width 1 sub rectstroke [6 4] 0 setdash $fold 0 moveto 0 $width rlineto stroke grestore 0 $width translate -90 rotate } >> setpagedevice" \
   -dFIXEDMEDIA -f "$file"
