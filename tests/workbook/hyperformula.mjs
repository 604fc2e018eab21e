// A workbook computed by HyperFormula, the engine of several spreadsheets
// on the web, for tests/workbook/check.mjs. HyperFormula reads no .xlsx:
// each sheet is given to it as a spreadsheet shows it, cell by cell (a
// shared formula written out in each cell it fills, by the tests' reader,
// tests/web/support/workbook_read.mjs), numbers as numbers and texts as
// texts. It is pinned in tests/web/package-lock.json (npm ci --prefix
// tests/web) and used under the GPL v3, as a test tool: nothing of it
// reaches the page or a release.
import { createRequire } from 'node:module';

import { position, read_workbook } from '../web/support/workbook_read.mjs';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const { HyperFormula } = require('hyperformula');

export const hyperformula_version = HyperFormula.version;

// The sheets of the workbook `bytes` as HyperFormula computes them, with
// its defaults but the licence: { sheet name: rows, each an array of the
// cells' values as text (an error as its code, '#DIV/0!'; an empty cell
// ''), as a CSV file of the sheet would hold them }.
export function hyperformula_sheets(bytes) {
  const book = read_workbook(bytes);
  const contents = {};
  for (const sheet of book.sheets) {
    const rows = [];
    for (const [ref, cell] of Object.entries(sheet.cells)) {
      const [column, row] = position(ref);
      rows[row - 1] ??= [];
      // A text as text, whatever it looks like (the apostrophe says so).
      rows[row - 1][column] = cell.formula !== undefined ? `=${cell.formula}`
        : typeof cell.value === 'string' ? `'${cell.value}` : cell.value;
    }
    contents[sheet.name] = Array.from(rows, (cells) => Array.from(cells ?? [], (c) => c ?? null));
  }
  const engine = HyperFormula.buildFromSheets(contents, { licenseKey: 'gpl-v3' });
  const shown = (value) => (value === null ? '' : typeof value === 'object' ? value.value
    : String(value));
  const sheets = Object.fromEntries(book.sheets.map(({ name }) => [name,
    engine.getSheetValues(engine.getSheetId(name)).map((row) => row.map(shown))]));
  engine.destroy();
  return sheets;
}
