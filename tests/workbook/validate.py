"""Reads workbooks with openpyxl, run with warnings as errors (python3 -W error):
each loads without a warning, has the sheets "Confronto" and "Cicli", holds
no macro, external link or reference out of the workbook, no MOD (see
EXCEL_FAILS), keeps its numbers
as numbers, and caches no value for its formulas (or, with --cached=VALUE,
caches VALUE for every one).

Usage: python3 -W error validate.py [--cached=VALUE] WORKBOOK.xlsx...
"""
import re
import sys
import zipfile

import openpyxl

# What a formula must not hold: another sheet or file, or a function that
# reaches out of the workbook or builds references from text.
OUTSIDE = re.compile(r"[!\[]|\b(INDIRECT|HYPERLINK|WEBSERVICE|RTD|CALL|DDE)\b", re.IGNORECASE)
# MOD, which Excel refuses (#NUM!) once the quotient passes 2^27, where
# LibreOffice and Gnumeric still compute it: neither engine would tell.
EXCEL_FAILS = re.compile(r"\bMOD\(", re.IGNORECASE)


def fail(path, message):
    sys.exit(f"{path}: {message}")


def check(path, cached):
    names = zipfile.ZipFile(path).namelist()
    for name in names:
        if re.search(r"vba|macro|externalLink|\.bin$|activeX", name, re.IGNORECASE):
            fail(path, f"holds {name}")
    book = openpyxl.load_workbook(path)
    if book.sheetnames != ["Confronto", "Cicli"]:
        fail(path, f"sheets {book.sheetnames}")
    values = openpyxl.load_workbook(path, data_only=True)
    formulas = 0
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.data_type == "f":
                    formulas += 1
                    if OUTSIDE.search(cell.value):
                        fail(path, f"{sheet.title}!{cell.coordinate} reaches out: {cell.value}")
                    if EXCEL_FAILS.search(cell.value):
                        fail(path, f"{sheet.title}!{cell.coordinate} uses MOD: {cell.value}")
                    seen = values[sheet.title][cell.coordinate].value
                    if seen != cached:
                        fail(path, f"{sheet.title}!{cell.coordinate} caches {seen!r}")
                elif isinstance(cell.value, str) and re.fullmatch(r"[-+]?[0-9]+", cell.value):
                    fail(path, f"{sheet.title}!{cell.coordinate} holds a number as text")
    confronto = book["Confronto"]
    for coordinate in ("B4", "B5"):
        if not isinstance(confronto[coordinate].value, int):
            fail(path, f"the input cell {coordinate} holds {confronto[coordinate].value!r}")
    cicli = book["Cicli"]
    for row in cicli.iter_rows(min_row=2, max_col=5):
        for cell in row:
            if not isinstance(cell.value, int):
                fail(path, f"Cicli!{cell.coordinate} holds {cell.value!r}, not a number")
    return formulas


def main():
    args = sys.argv[1:]
    cached = None
    if args and args[0].startswith("--cached="):
        cached = int(args.pop(0).split("=", 1)[1])
    for path in args:
        formulas = check(path, cached)
        print(f"openpyxl {openpyxl.__version__}: {path.rsplit('/', 1)[-1]} loaded without a "
              f"warning, {formulas} formulas, "
              + ("none cached" if cached is None else f"each caching {cached}"))


main()
