"""Reads workbooks with openpyxl, run with warnings as errors (python3 -W error):
each loads without a warning, has the sheets "Confronto", "Ciclo N" when it
has cycles, and "Cicli"; holds no macro, external link or reference out of
the workbook, no MOD (see EXCEL_FAILS), no formula longer than LONGEST
characters as a spreadsheet shows it, and no inline string; keeps its
numbers as numbers; takes only whole numbers of 32 bits in the cells of
"Confronto" to type into; prints "Cicli" as wide as a page, its comparison
alone, each other sheet on one page; and caches a value for every formula,
as a reader that does not calculate finds it (or, with --cached=VALUE,
VALUE for every one).

With --dump=DIR, writes the values as such a reader finds them, a CSV file
per sheet, DIR/SHEET.csv, for tests/workbook/check.mjs to compare.

Usage: python3 -W error validate.py [--cached=VALUE] [--dump=DIR] WORKBOOK.xlsx...
"""
import csv
import os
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
# The longest formula a student can still read, without its "=".
LONGEST = 120
LOW, HIGH = -2147483648, 2147483647


def fail(path, message):
    sys.exit(f"{path}: {message}")


def check_package(path):
    """No macro or link among the parts, and text only in shared strings."""
    with zipfile.ZipFile(path) as package:
        names = package.namelist()
        for name in names:
            if re.search(r"vba|macro|externalLink|\.bin$|activeX", name, re.IGNORECASE):
                fail(path, f"holds {name}")
        if "xl/sharedStrings.xml" not in names:
            fail(path, "has no shared strings")
        for name in names:
            if name.startswith("xl/worksheets/") and b"inlineStr" in package.read(name):
                fail(path, f"{name} holds inline strings")


def check_input(path, sheet):
    """Whole numbers of 32 bits in B4 and B5 of "Confronto", and a message."""
    rules = sheet.data_validations.dataValidation
    if len(rules) != 1:
        fail(path, f"Confronto has {len(rules)} data validations")
    rule = rules[0]
    found = (rule.type, rule.operator, rule.formula1, rule.formula2, str(rule.sqref),
             rule.showErrorMessage, rule.errorStyle)
    if found != ("whole", "between", str(LOW), str(HIGH), "B4:B5", True, "stop"):
        fail(path, f"Confronto's data validation is {found}")
    if not rule.error or not rule.prompt or not rule.showInputMessage:
        fail(path, "Confronto's data validation says nothing when a cell is chosen or refused")
    for coordinate in ("B4", "B5"):
        if not isinstance(sheet[coordinate].value, int):
            fail(path, f"the input cell {coordinate} holds {sheet[coordinate].value!r}")


def check_printing(path, book):
    for sheet in book.worksheets:
        setup = (sheet.sheet_properties.pageSetUpPr.fitToPage, sheet.page_setup.fitToWidth,
                 sheet.page_setup.fitToHeight)
        if setup != (True, 1, 0 if sheet.title == "Cicli" else 1):
            fail(path, f"{sheet.title} prints fitted {setup}")
    cicli = book["Cicli"]
    area = [f"$A$1:$H${max(cicli.max_row, 2)}"]
    if cicli.print_area != area or cicli.print_title_rows != "$1:$2":
        fail(path, f"Cicli prints {cicli.print_area}, headed by {cicli.print_title_rows}")


def check(path, cached, dump):
    check_package(path)
    book = openpyxl.load_workbook(path)
    names = book.sheetnames
    if (names[0], names[-1]) != ("Confronto", "Cicli") or len(names) > 3 or (
            len(names) == 3 and not re.fullmatch(r"Ciclo [0-9]+", names[1])):
        fail(path, f"sheets {names}")
    values = openpyxl.load_workbook(path, data_only=True)
    formulas = 0
    longest = ("", "")
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                where = f"{sheet.title}!{cell.coordinate}"
                if cell.data_type == "f":
                    formulas += 1
                    text = cell.value[1:]
                    if OUTSIDE.search(text):
                        fail(path, f"{where} reaches out: {text}")
                    if EXCEL_FAILS.search(text):
                        fail(path, f"{where} uses MOD: {text}")
                    if len(text) > len(longest[1]):
                        longest = (where, text)
                    seen = values[sheet.title][cell.coordinate].value
                    if seen is None:
                        fail(path, f"{where} caches no value")
                    if cached is not None and str(seen) != cached:
                        fail(path, f"{where} caches {seen!r}, not {cached}")
                elif isinstance(cell.value, str) and re.fullmatch(r"[-+]?[0-9]+", cell.value):
                    fail(path, f"{where} holds a number as text")
    if len(longest[1]) > LONGEST:
        fail(path, f"{longest[0]} is {len(longest[1])} characters long: {longest[1]}")
    check_input(path, book["Confronto"])
    check_printing(path, book)
    cicli = book["Cicli"]
    for row in cicli.iter_rows(min_row=3, max_col=4):
        for cell in row:
            if not isinstance(cell.value, int):
                fail(path, f"Cicli!{cell.coordinate} holds {cell.value!r}, not a number")
    if dump is not None:
        os.makedirs(dump, exist_ok=True)
        for sheet in values.worksheets:
            with open(os.path.join(dump, f"{sheet.title}.csv"), "w", newline="",
                      encoding="utf-8") as out:
                csv.writer(out, lineterminator="\n").writerows(
                    ["" if value is None else value for value in row]
                    for row in sheet.iter_rows(values_only=True))
    return formulas, longest


def main():
    args = sys.argv[1:]
    cached = None
    dump = None
    while args and args[0].startswith("--"):
        name, _, value = args.pop(0).partition("=")
        if name == "--cached":
            cached = value
        elif name == "--dump":
            dump = value
        else:
            sys.exit(__doc__)
    for path in args:
        formulas, (where, text) = check(path, cached, dump)
        print(f"openpyxl {openpyxl.__version__}: {path.rsplit('/', 1)[-1]} loaded without a "
              f"warning, {formulas} formulas, "
              + ("each caching a value" if cached is None else f"each caching {cached}")
              + f", the longest {len(text)} characters ({where})")


main()
