// The class summary as a workbook (.xlsx), which "Salva il riepilogo"
// saves: a sheet "Studenti", a row for each student, and a sheet
// "Previsioni", a row for each prediction (class_report.mjs's tables),
// numbers as numbers, headings in bold and kept in view. Pure.

import { prediction_table, student_table } from './class_report.mjs';
import { make_xlsx } from './xlsx_package.mjs';

// The sheet `name` of `table`, headings first: each column as wide as its
// widest cell, within reason.
function sheet(name, [headings, ...rows]) {
  const cell = (value) => (value === '' ? null
    : typeof value === 'number' ? { number: value, style: 'plain' } : { text: value });
  return {
    name,
    rows: [headings.map((text) => ({ text, style: 'heading' })), ...rows.map((row) =>
      row.map(cell))],
    widths: headings.map((_, i) => Math.min(60, Math.max(8, ...[headings, ...rows]
      .map((row) => `${row[i]}`.length + 2)))),
    frozen: { columns: 1, rows: 1 },
    print: { fit: 'width', titles: [1, 1] },
  };
}

// The workbook of `summary` (see summarize()), dated `date`.
export function class_workbook(summary, date) {
  return make_xlsx({ title: 'raddoppio: riepilogo della classe', date,
                     sheets: [sheet('Studenti', student_table(summary)),
                              sheet('Previsioni', prediction_table(summary))] });
}
