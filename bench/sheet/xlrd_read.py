# The peer of `scrivora read-sheet FILE.xls` in the .xls benchmark: xlrd (python3-xlrd) opening the
# workbook and taking every cell of its first sheet. Compare whole processes, e.g. with /usr/bin/time.
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1])
sheet = book.sheet_by_index(0)
cells = 0
for row in range(sheet.nrows):
    cells += len(sheet.row_values(row))
print(cells)
