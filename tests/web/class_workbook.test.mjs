// class_workbook.mjs: the class summary saved as a workbook: a sheet of the
// students and one of every prediction, each cell as the summary's tables
// have it, numbers as numbers (a prediction past 2^53 as its digits), the
// headings bold and kept in view, and printed on each page.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { prediction_table, student_table, summarize } from '../../src/web/class_report.mjs';
import { class_workbook } from '../../src/web/class_workbook.mjs';
import { read_work } from '../../src/web/saved_work.mjs';
import { record, saved_text } from './support/saved_works.mjs';
import { read_workbook } from './support/workbook_read.mjs';

// The summary of works of `names`, each with its records.
function summary_of(works) {
  return summarize({
    works: works.map(([name, records]) => {
      const { transcript, ...work } = read_work(saved_text({ name, records })).work;
      return { source: { file: `${name}.txt`, entry: null, folder: '' }, work };
    }),
    unread: [], skipped: 0,
  });
}

// The name of column `i`, from 0, of the first 26.
const column = (i) => String.fromCharCode(65 + i);

describe('the workbook of the class summary', () => {
  it("holds the summary's tables, numbers as numbers, headings in bold and in view", async () => {
    const summary = summary_of([
      ['Anna', [record(1, 1, 1, 4, [8, 14], [[1, 1, 2]])]],
      ['Bruno', [record(1, 1, 1073741824, 3, [6442450944, '-99999999999999999999'])]],
      ['Carla', []],
    ]);
    const book = read_workbook(await class_workbook(summary, new Date(2026, 11, 18, 10, 0)));
    assert.deepEqual(book.sheets.map((sheet) => sheet.name), ['Studenti', 'Previsioni']);
    for (const [name, table] of [['Studenti', student_table(summary)],
                                 ['Previsioni', prediction_table(summary)]]) {
      const { cells, xml } = book.sheet(name);
      const expected = {};
      table.forEach((row, r) => row.forEach((value, c) => {
        if (value !== '')
          expected[`${column(c)}${r + 1}`] = [typeof value === 'number' ? 'n' : 's', value];
      }));
      assert.deepEqual(Object.fromEntries(Object.entries(cells)
        .map(([ref, { type, value }]) => [ref, [type, value]])), expected, name);
      const bold = new Set(table[0].map((_, c) => cells[`${column(c)}1`].style));
      assert.equal(bold.size, 1);
      assert.ok(book.texts['xl/styles.xml'].match(/<cellXfs [^>]*>(.*?)<\/cellXfs>/)[1]
        .match(/<xf [^>]*\/?>/g)[[...bold][0]].includes('fontId="1"'), `${name}: headings bold`);
      assert.match(xml, /<pane xSplit="1" ySplit="1" topLeftCell="B2"/, `${name}: frozen`);
      assert.ok(book.names.some((n) => n.sheet === name && n.name === '_xlnm.Print_Titles' &&
                                n.text.endsWith('!$1:$1')), `${name}: printed titles`);
    }
    assert.deepEqual(book.sheet('Previsioni').cells.G5, { type: 'n', style: 0,
                                                           value: 6442450944 });
    assert.deepEqual(book.sheet('Previsioni').cells.G6, { type: 's', style: 0,
                                                           value: '-99999999999999999999' });
  });

  it('of a class without works holds the headings alone', async () => {
    const book = read_workbook(await class_workbook(summary_of([]), new Date(2026, 11, 18)));
    assert.deepEqual(book.sheets.map((sheet) => Object.keys(sheet.cells).length), [14, 10]);
  });
});
